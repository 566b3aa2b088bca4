#include "common/stop.h"

#include "common/run_errors.h"

namespace lf {

void pauseForEnter(Units& io) {
    writePrompt(io, " Press [Enter]..");
    // A batch run shows the prompt but does not wait for the keyboard.
    if (!io.env.batch) readKeyboardLine(io);
}

void fatalStop(Units& io) {
    pauseForEnter(io);
    throw FatalStop{};
}

} // namespace lf
