#pragma once
#include <functional>

namespace lf::pymod {

// The program's floating-point mode on the calling thread while work runs:
// the invalid operation, division by zero and overflow trapped, underflows and
// denormal operands taken as zero, so that every value is computed as the
// program computes it. The thread's own mode and flags are restored when the
// work ends, however it ends, so the interpreter never runs with traps on. An
// exception thrown by work passes through. The SIGFPE handler of the module is
// installed while any thread is in either call below, and the one before it
// put back after the last.

// For the column code: a trapped fault (SIGFPE) jumps back here from its
// signal handler (siglongjmp), the work is abandoned where it stood, and the
// si_code of the fault is returned (0 when the work completed). A jump runs no
// destructor, so the work must hold nothing across an operation that may trap:
// no memory it owns, no lock, no thread. The column computations (the values
// derived from the parameters, the reference column, the node loop and the
// column solution of a point) hold none; the readers hold all three and are
// never run here.
int runTrapped(const std::function<void()>& work);

// For the readers and the verification of a grid, which own memory, and the
// readers threads and locks: the same mode, with no jump. They hold the traps
// around every value that comes from a file, so no trap is due here; should
// one come on this thread all the same, the handler masks the traps for the
// rest of the work (x86-64 Linux; elsewhere the fault goes to the handler that
// was there before), and the si_code of the first such fault is returned when
// the work has ended (an exception the work threw after it is dropped: the
// fault came first). 0 when nothing trapped. runTrapped may be called within.
int runInProgramMode(const std::function<void()>& work);

} // namespace lf::pymod
