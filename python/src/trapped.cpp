#include "trapped.h"

#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <mutex>
#if defined(__x86_64__) && defined(__linux__)
#include <ucontext.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "common/fp_mode.h"

namespace lf::pymod {
namespace {

thread_local sigjmp_buf* recovery = nullptr;
thread_local int caughtCode = 0;
thread_local int modeDepth = 0;   // runInProgramMode calls open on this thread
thread_local int strayCode = 0;   // the first fault met there, outside any jump

std::mutex handlerLock;
int handlerUsers = 0;
struct sigaction previousAction {};

// Masks every floating-point exception in the context the handler returns to,
// so that the faulting instruction, run again, completes with its default
// result (infinity, NaN) and raises its flag instead of trapping.
bool maskTrapsOnReturn(void* context) {
#if defined(__x86_64__) && defined(__linux__)
    auto* uc = static_cast<ucontext_t*>(context);
    if (uc == nullptr || uc->uc_mcontext.fpregs == nullptr) return false;
    uc->uc_mcontext.fpregs->mxcsr |= 0x1F80u;   // the SSE masks
    uc->uc_mcontext.fpregs->cwd |= 0x003Fu;     // the x87 masks
    uc->uc_mcontext.fpregs->swd &= static_cast<unsigned short>(~0x00BFu);   // and its pending exception
    return true;
#else
    (void)context;
    return false;
#endif
}

void onTrap(int sig, siginfo_t* info, void* context) {
    const int code = info != nullptr && info->si_code > 0 ? info->si_code : -1;
    if (recovery != nullptr) {
        caughtCode = code;
        siglongjmp(*recovery, 1);
    }
    if (modeDepth > 0 && maskTrapsOnReturn(context)) {
        if (strayCode == 0) strayCode = code;
        return;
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

int runInProgramMode(const std::function<void()>& work) {
    const HandlerUse use;
    const SavedMode saved;
    // Outside any jump of an enclosing runTrapped: a trap here is not one to
    // jump from, as a reader is not column code.
    sigjmp_buf* const outerRecovery = recovery;
    const int outerStray = strayCode;
    recovery = nullptr;
    strayCode = 0;
    ++modeDepth;
    auto leave = [&] {
        const int code = strayCode;
        --modeDepth;
        strayCode = outerStray;
        recovery = outerRecovery;
        saved.restore();
        return code;
    };
    try {
        applyFloatingPointMode();
        work();
    } catch (...) {
        if (const int code = leave(); code != 0) return code;
        throw;
    }
    return leave();
}

} // namespace lf::pymod
