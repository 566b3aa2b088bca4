#pragma once
#include <string>

namespace lf {

// SIGINT, SIGTERM and SIGHUP during a run: the handler leaves the report
// prepared for an interrupt (when there is one), removes every pending
// temporary file (the new grid being written, the report's own), writes on
// standard error which signal ended the run and where the run was, and ends
// the process by the signal itself (exit status 130, 143 or 129 in a shell).
// Earlier outputs stay as they were. A signal that is ignored when the
// program starts (a job started in the background) stays ignored.
void installInterruptHandlers() noexcept;

// The report an interrupt leaves: a temporary is made beside path now and
// holds, when a signal ends the run, the JSON that says so and names the
// phase the run was in (driver/run_place.h), renamed over the report by the
// handler. Only for a report that is a regular file (or new);
// false when the temporary cannot be made (the run then goes on without it).
bool prepareInterruptReport(const std::string& path);
// The name of the prepared temporary; empty when none is prepared.
const std::string& interruptReportTemporary() noexcept;

// No report is left by an interrupt any more; the prepared temporary is
// removed.
void withdrawInterruptReport() noexcept;

// The run's last steps, once its end and its status are known: from here on
// SIGINT, SIGTERM and SIGHUP no longer end the process (they are blocked in
// the calling thread for the rest of the process, and the handler ignores one
// that reaches another thread), and the interrupt report is withdrawn. So the
// report the run writes now and the status it ends with agree at every
// instant; a signal that comes later is dropped when the process ends.
void beginFinalSteps() noexcept;

} // namespace lf
