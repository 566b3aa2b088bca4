#pragma once
#include <functional>

namespace lf::pymod {

// Runs work on the calling thread in the program's floating-point mode: the
// invalid operation, division by zero and overflow trapped, underflows and
// denormal operands taken as zero, so that every value is computed as the
// program computes it, and a value that would end the program ends the work
// instead. A trapped fault (SIGFPE) jumps back here from its signal handler
// (siglongjmp): the work is abandoned where it stood, and the si_code of the
// fault is returned (0 when the work completed). The thread's own mode and
// flags are restored either way, so the interpreter never runs with traps
// on. An exception thrown by work passes through (with the mode restored).
// The handler is installed while any thread is in here, and the one before
// it put back after the last. The work must not hold locks or resources a
// jump would leave held: the column computation and the readers hold none.
int runTrapped(const std::function<void()>& work);

} // namespace lf::pymod
