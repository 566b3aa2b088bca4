#include "common/stop.h"

#include "common/run_errors.h"

namespace lf {

void MessageSink::operator()(std::string_view record) const {
    if (io != nullptr)
        writeRecord(*io, unit, record);
    else if (kept != nullptr)
        kept->emplace_back(record);
}

void MessageSink::lines(RecordList records) const {
    for (std::size_t i = 0; i < records.size(); ++i) (*this)(records[i]);
}

void pauseForEnter(Units& io) {
    writePrompt(io, " Press [Enter]..");
    // A batch run shows the prompt but does not wait for the keyboard.
    if (!io.batch) readKeyboardLine(io);
}

void stopWith(const MessageSink& to, RecordList block) {
    to.lines(block);
    FatalStop stop{to.unit, {}};
    stop.lines.reserve(block.size());
    for (std::size_t i = 0; i < block.size(); ++i) stop.lines.emplace_back(block[i]);
    // The stop itself, always after the message: the pause, then the exception.
    if (to.io != nullptr) pauseForEnter(*to.io);
    throw stop;
}

} // namespace lf
