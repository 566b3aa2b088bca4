#include "common/fp_mode.h"

#include <cfenv>
#include <csignal>
#include <cstring>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "common/run_context.h"
#include "common/run_errors.h"
#include "sys/pending_files.h"
#include "sys/write_all.h"

namespace lf {
namespace {

// Room for where the run was: a file name of the run context and its words.
constexpr std::size_t runContextText = 1536;

void onFloatingPointFault(int, siginfo_t* info, void*) {
    const char* what = floatingPointFaultName(info ? info->si_code : 0);
    // The report is made on the stack and written at once: the first line
    // says what the fault was, the second where the run was.
    char report[runContextText + 256];
    std::size_t n = 0;
    auto put = [&](const char* text, std::size_t k) {
        if (k > sizeof report - n) k = sizeof report - n;
        std::memcpy(report + n, text, k);
        n += k;
    };
    auto putText = [&](const char* text) { put(text, std::strlen(text)); };
    putText("\nlithfill2023: ");
    putText(what);
    putText("; the run is ended.\n");
    char where[runContextText];
    const std::size_t k = describeRunContext(where, sizeof where);
    if (k > 0) {
        putText("lithfill2023: the run was ");
        put(where, k);
        putText(".\n");
    }
    sys::writeAll(2, report, n);
    sys::removePendingFiles();
    ::_exit(exitFloatingPoint);
}

} // namespace

const char* floatingPointFaultName(int siCode) noexcept {
    switch (siCode) {
    case FPE_FLTINV: return "invalid floating-point operation";
    case FPE_FLTDIV: case FPE_INTDIV: return "division by zero";
    case FPE_FLTOVF: return "floating-point overflow";
    default: return "floating-point fault";
    }
}

void enableFloatingPointMode() {
    struct sigaction sa {};
    sa.sa_sigaction = onFloatingPointFault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, nullptr);
    applyFloatingPointMode();
}

void applyFloatingPointMode() {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#if defined(__x86_64__) || defined(__i386__)
    // Flush underflowing results to zero (FTZ) and read denormal operands as zero (DAZ).
    _mm_setcsr(_mm_getcsr() | 0x8000u | 0x0040u);
#endif
}

} // namespace lf
