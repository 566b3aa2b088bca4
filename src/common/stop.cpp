#include "common/stop.h"

#include "common/run_errors.h"

namespace lf {

void pauseForEnter(Units& io) {
    writePrompt(io, " Press [Enter]..");
    readKeyboardLine(io);
}

void fatalStop(Units& io) {
    pauseForEnter(io);
    throw FatalStop{};
}

} // namespace lf
