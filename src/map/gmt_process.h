#pragma once
#include <string>
#include <vector>

namespace lf::map {

// How gmt is run: the program, its working folder, and the environment it
// gets (the caller's, with gmt's session, temporary and user folders pointed
// into the working folder so that runs side by side do not meet).
struct GmtRunner {
    std::string program;
    std::string workDir;
    std::vector<std::string> environment;
};

GmtRunner makeGmtRunner(const std::string& program, const std::string& workDir);

// Runs gmt with the arguments (an argument vector, no shell) in the working
// folder; standard output goes to stdoutFile when it is given. Throws
// MapError naming the module and quoting gmt's own messages when gmt fails.
void runGmt(const GmtRunner& r, const std::vector<std::string>& args, const std::string& stdoutFile = "");

// Set by a signal handler when the user interrupts the program; checked
// between gmt runs.
void noteInterrupt(int signal) noexcept;
int interruptSignal() noexcept;

// Makes SIGINT, SIGTERM and SIGHUP call noteInterrupt, but for a signal that
// is ignored when the program starts (a job in the background, nohup): it
// stays ignored.
void takeInterrupts() noexcept;

} // namespace lf::map
