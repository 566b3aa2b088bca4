#include "common/stop.h"

#include "common/run_errors.h"

namespace lf {

namespace {

// The stop itself, always after the message: the pause, then the exception.
[[noreturn]] void pauseAndStop(Units& io) {
    pauseForEnter(io);
    throw FatalStop{};
}

} // namespace

void UnitWriter::lines(std::initializer_list<std::string_view> records) const {
    for (std::string_view r : records) writeRecord(io, unit, r);
}

void UnitWriter::lines(std::span<const std::string_view> records) const {
    for (std::string_view r : records) writeRecord(io, unit, r);
}

void UnitWriter::lines(std::span<const std::string> records) const {
    for (std::string_view r : records) writeRecord(io, unit, r);
}

void pauseForEnter(Units& io) {
    writePrompt(io, " Press [Enter]..");
    // A batch run shows the prompt but does not wait for the keyboard.
    if (!io.env.batch) readKeyboardLine(io);
}

void stopWith(const UnitWriter& to, std::initializer_list<std::string_view> block) {
    to.lines(block);
    pauseAndStop(to.io);
}

void stopWith(const UnitWriter& to, std::span<const std::string_view> block) {
    to.lines(block);
    pauseAndStop(to.io);
}

void stopWith(const UnitWriter& to, std::span<const std::string> block) {
    to.lines(block);
    pauseAndStop(to.io);
}

} // namespace lf
