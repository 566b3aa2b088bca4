/*
 * Ends a run cleanly when SIGINT, SIGTERM or SIGHUP arrives. Everything the handler writes as a
 * report is formatted beforehand, one text for each signal and phase, because formatting JSON
 * inside a handler would not be async-signal-safe. The flag reportArmed hands the prepared file
 * over: it is set once texts and file are ready, and cleared before the file is discarded. Another
 * flag, finalSteps, turns the handler into a no-op once the run is about to end by itself.
 */
#include "driver/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "common/run_context.h"
#include "driver/report.h"
#include "driver/run_place.h"
#include "sys/atomic_file.h"
#include "sys/pending_files.h"
#include "sys/write_all.h"

namespace lf {
namespace {

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t signalCount = 3;

// What the handler reads, made before any signal can need it: the report
// for each signal in each phase.
sys::AtomicFile interruptReport;
std::atomic<bool> reportArmed{false};
// Texts are stored without a terminating zero, so one of exactly 1024 bytes still fits;
// reportLength gives the bytes to write.
char reportText[signalCount][runPhaseCount][1024];
std::size_t reportLength[signalCount][runPhaseCount];
// The run's last steps have begun: a signal no longer ends it.
std::atomic<bool> finalSteps{false};

std::size_t indexOf(int sig) noexcept {
    for (std::size_t i = 0; i < signalCount; ++i)
        if (handledSignals[i] == sig) return i;
    // An unlisted signal gets index 0, which keeps the table lookup in bounds.
    return 0;
}

const char* signalName(int sig) noexcept {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

void onInterrupt(int sig) {
    // A thread that does not block the signals may take one in the run's
    // last steps: the run ends as its report says.
    if (finalSteps.load()) return;
    const int savedErrno = errno;
    // Every step below is async-signal-safe: write, close, rename, unlink.
    if (reportArmed.exchange(false)) {
        const std::size_t i = indexOf(sig);
        const auto p = static_cast<std::size_t>(currentPhase());
        // The rename waits for a complete write and a successful close, so a partial text never
        // replaces an earlier report.
        if (sys::writeAll(interruptReport.fd, reportText[i][p], reportLength[i][p]) &&
            ::close(interruptReport.fd) == 0)
            ::rename(interruptReport.temp.c_str(), interruptReport.target.c_str());
    }
    sys::removePendingFiles();
    char line[2048];
    std::size_t n = 0;
    auto put = [&](const char* text) {
        // Text that no longer fits is cut off, so the line cannot run past its buffer.
        const std::size_t k = std::min(std::strlen(text), sizeof line - n);
        std::memcpy(line + n, text, k);
        n += k;
    };
    put("\nlithfill2023: interrupted by ");
    put(signalName(sig));
    put("; the run is ended, its temporary files removed and earlier outputs left as they were.\n");
    char where[1536];
    const std::size_t k = describeRunContext(where, sizeof where - 1);
    if (k > 0) {
        where[k] = '\0';
        put("lithfill2023: the run was ");
        put(where);
        put(".\n");
    }
    sys::writeAll(2, line, n);
    errno = savedErrno;
    // The signal is blocked while its handler runs, so the one raised here stays pending until the
    // handler returns and then ends the process by its default action.
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void installInterruptHandlers() noexcept {
    for (const int sig : handledSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        // Masking all three keeps a second signal from nesting inside the handler on the same
        // thread.
        for (const int other : handledSignals) sigaddset(&sa.sa_mask, other);
        ::sigaction(sig, &sa, nullptr);
    }
}

bool prepareInterruptReport(const std::string& path) {
    withdrawInterruptReport();
    for (std::size_t i = 0; i < signalCount; ++i) {
        for (std::size_t p = 0; p < runPhaseCount; ++p) {
            const std::string text = interruptedReportJson(handledSignals[i], signalName(handledSignals[i]),
                                                           runPhaseName(static_cast<RunPhase>(p)));
            if (text.size() > sizeof reportText[i][p]) return false;
            std::memcpy(reportText[i][p], text.data(), text.size());
            reportLength[i][p] = text.size();
        }
    }
    std::string why;
    // An in-place opening is refused, as the handler relies on renaming a temporary over the
    // target.
    if (!sys::openAtomic(interruptReport, path, why) || interruptReport.inPlace) {
        sys::discardAtomic(interruptReport);
        return false;
    }
    reportArmed.store(true);
    return true;
}

const std::string& interruptReportTemporary() noexcept { return interruptReport.temp; }

void withdrawInterruptReport() noexcept {
    reportArmed.store(false);
    sys::discardAtomic(interruptReport);
}

void beginFinalSteps() noexcept {
    // The flag is set before the mask: a signal that slips in between already finds it and
    // returns.
    finalSteps.store(true);
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : handledSignals) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
    withdrawInterruptReport();
}

} // namespace lf
