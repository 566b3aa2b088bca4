/*
 * Runs gmt as a child process, keeps its messages in a file, and turns a failed start, an
 * interrupt or a failing exit into a MapError. The signal handler only stores the signal number in
 * a shared flag; runGmt tests it before starting the child and again after it ends, so an
 * interrupt surfaces there as an ordinary exception.
 */
#include "map/gmt_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/quoted_text.h"
#include "map/gmt_environment.h"
#include "map/map_error.h"
#include "sys/child_process.h"
#include "sys/read_file.h"

namespace lf::map {
namespace {

volatile std::sig_atomic_t interrupted = 0;

// gmt's messages, indented: its error lines when it wrote any (not the
// synopsis it may print with them), else its last lines.
std::string quoteMessages(const std::string& text) {
    std::vector<std::string> lines, errors;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        lines.push_back(line);
        if (line.find("[ERROR]") != std::string::npos) errors.push_back(line);
    }
    if (!errors.empty()) lines = errors;
    // The size test keeps the unsigned subtraction from wrapping on short output. With 15 lines,
    // first is 3 and the last 12 are quoted.
    const std::size_t first = lines.size() > 12 ? lines.size() - 12 : 0;
    std::string s;
    for (std::size_t i = first; i < lines.size(); ++i) s += "\n  " + lines[i];
    return s;
}

} // namespace

GmtRunner makeGmtRunner(const std::string& program, const std::string& workDir) {
    GmtRunner r;
    r.program = program;
    r.workDir = workDir;
    r.environment = gmtEnvironment(workDir);
    return r;
}

void runGmt(const GmtRunner& r, const std::vector<std::string>& args, const std::string& stdoutFile) {
    // The status follows the shell's convention of 128 plus the signal number, so SIGINT (2) gives
    // 130.
    if (interrupted) throw MapError("interrupted by signal " + std::to_string(interrupted) + "; no picture written", 128 + interrupted);
    const std::string errFile = r.workDir + "/gmt-messages.txt";
    const std::string outFile = stdoutFile.empty() ? r.workDir + "/gmt-output.txt" : stdoutFile;

    sys::ChildRun run;
    run.program = r.program;
    run.args = {"gmt"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.environment = r.environment;
    run.workDir = r.workDir;
    run.stdinFile = "/dev/null";
    run.stdoutFile = outFile;
    run.stderrFile = errFile;
    const sys::ChildEnd end = sys::runChild(run);
    const std::string what = "gmt " + (args.empty() ? std::string() : args[0]);
    if (end.how == sys::ChildEnd::How::NotStarted) throw MapError("cannot run " + quote(r.program) + ": " + std::strerror(end.error));
    // Tested before success, so a signal that came while gmt ran is reported as an interrupt even
    // when gmt finished normally.
    if (interrupted) throw MapError("interrupted by signal " + std::to_string(interrupted) + "; no picture written", 128 + interrupted);
    if (end.succeeded()) return;
    throw MapError(what + " failed (" + end.describe() + "):" + quoteMessages(sys::readWholeFileOrEmpty(errFile)), exitMapDrawing);
}

void noteInterrupt(int signal) noexcept { interrupted = signal; }
int interruptSignal() noexcept { return interrupted; }

void takeInterrupts() noexcept {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        // The flags stay zero: without SA_RESTART, a blocking system call may return with EINTR
        // when the signal arrives.
        sa.sa_handler = noteInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(s, &sa, nullptr);
    }
}

} // namespace lf::map
