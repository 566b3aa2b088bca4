/*
 * Runs a piece of work so that a floating-point trap in it becomes a return code instead of the
 * end of the process. runTrapped installs a shared SIGFPE handler, marks a return point for its
 * thread and calls the work; onTrap jumps back to that point. The handler is shared by the
 * process, the return point and code belong to the thread.
 */
#include "trapped.h"

#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <mutex>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "common/fp_mode.h"

namespace lf::pymod {
namespace {

thread_local sigjmp_buf* recovery = nullptr;
thread_local int caughtCode = 0;

std::mutex handlerLock;
int handlerUsers = 0;
struct sigaction previousAction {};

void onTrap(int sig, siginfo_t* info, void* context) {
    if (recovery != nullptr) {
        // A code that is not positive becomes -1, so a caught fault cannot look like the 0 of
        // success.
        caughtCode = info != nullptr && info->si_code > 0 ? info->si_code : -1;
        siglongjmp(*recovery, 1);
    }
    // Not a fault of work done here: the handler that was there before.
    if (previousAction.sa_flags & SA_SIGINFO) {
        previousAction.sa_sigaction(sig, info, context);
    } else if (previousAction.sa_handler != SIG_IGN && previousAction.sa_handler != SIG_DFL) {
        previousAction.sa_handler(sig);
    } else {
        std::signal(SIGFPE, SIG_DFL);
        std::raise(SIGFPE);
    }
}

struct HandlerUse {
    HandlerUse() {
        const std::lock_guard<std::mutex> hold(handlerLock);
        // The first user installs the handler and the last puts the old one back, so overlapping
        // calls on several threads do not save onTrap as the previous action.
        if (handlerUsers++ == 0) {
            struct sigaction sa {};
            sa.sa_sigaction = onTrap;
            sa.sa_flags = SA_SIGINFO;
            sigemptyset(&sa.sa_mask);
            sigaction(SIGFPE, &sa, &previousAction);
        }
    }
    ~HandlerUse() {
        const std::lock_guard<std::mutex> hold(handlerLock);
        if (--handlerUsers == 0) sigaction(SIGFPE, &previousAction, nullptr);
    }
    HandlerUse(const HandlerUse&) = delete;
    HandlerUse& operator=(const HandlerUse&) = delete;
};

// The thread's floating-point environment (control words and flags).
struct SavedMode {
    std::fenv_t env;
#if defined(__x86_64__) || defined(__i386__)
    unsigned csr = _mm_getcsr();
#endif
    SavedMode() { std::fegetenv(&env); }
    void restore() const {
        std::fesetenv(&env);
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(csr);
#endif
    }
};

} // namespace

int runTrapped(const std::function<void()>& work) {
    const HandlerUse use;
    const SavedMode saved;
    // Kept so that a nested call gives the return point back to the call around it.
    sigjmp_buf* const outer = recovery;
    sigjmp_buf here;
    // The signal mask is saved and restored by the jump: SIGFPE, blocked while
    // its handler runs, is unblocked again.
    if (sigsetjmp(here, 1) != 0) {
        recovery = outer;
        saved.restore();
        return caughtCode;
    }
    recovery = &here;
    try {
        // Comes after the mode was saved, so restore undoes it on each way out.
        applyFloatingPointMode();
        work();
    } catch (...) {
        recovery = outer;
        saved.restore();
        throw;
    }
    recovery = outer;
    saved.restore();
    return 0;
}

} // namespace lf::pymod
