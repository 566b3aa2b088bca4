/*
 * Starts a program with fork and execve and waits for its end. The parent resolves the program's
 * name, opens the stream files and builds the argument arrays before the fork, because the child
 * may then make only async-signal-safe calls. The child connects its streams, applies its limits
 * and executes, or reports the step that failed through a pipe. The parent reads that pipe first,
 * then waits, against a deadline if one is set, and reaps the child before it returns how the run
 * ended.
 */
#include "sys/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace lf::sys {
namespace {

// The steps of the child between fork and exec that can fail; the child
// sends the step and its errno to the parent through a pipe that the exec
// closes, so that an empty pipe means the program runs.
enum class Step : int { Dup = 1, Chdir, Limit, Execute };

const char* stepName(Step s) {
    switch (s) {
    case Step::Dup: return "connect the standard streams of";
    case Step::Chdir: return "enter the folder";
    case Step::Limit: return "limit the file size of";
    case Step::Execute: return "execute";
    }
    return "start";
}

// A descriptor above the three standard ones, close-on-exec, so that the
// child's dup2 onto 0, 1, 2 never overwrites another descriptor it needs.
int aboveStandard(int fd) {
    // A failed open passes straight through with its errno, so a call of open can be wrapped
    // directly.
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

// Owns one descriptor, -1 for none. An early return closes it, and reset may be called sooner or
// twice.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

ChildEnd notStarted(std::string step, std::string object, int error) {
    ChildEnd e;
    e.failedStep = std::move(step);
    e.failedObject = std::move(object);
    e.error = error;
    return e;
}

// In the child: only async-signal-safe calls from here to the exec.
[[noreturn]] void childFails(int pipeFd, Step step) {
    // errno is taken before the write, which may change it. Two ints are far below PIPE_BUF, so
    // the parent gets the report whole or not at all.
    const int report[2] = {static_cast<int>(step), errno};
    [[maybe_unused]] const ssize_t k = ::write(pipeFd, report, sizeof report);
    ::_exit(127);
}

bool connect(int fd, int target) {
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;   // keep it across the exec
    // The copy made by dup2 lacks close-on-exec, so the stream survives the exec while the
    // original closes.
    return ::dup2(fd, target) == target;
}

[[noreturn]] void inChild(const ChildRun& run, const char* program, char* const* argv, char* const* envp,
                          int in, int out, int err, int pipeFd) {
    if (run.timeLimit.count() > 0) ::setpgid(0, 0);
    // An exec keeps ignored signals ignored and the signal mask as it is, so both are put back
    // here.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::sigaction(SIGXFSZ, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (run.closeStdin) ::close(0);
    else if (in >= 0 && !connect(in, 0)) childFails(pipeFd, Step::Dup);
    if (out >= 0 && !connect(out, 1)) childFails(pipeFd, Step::Dup);
    if (err >= 0 && !connect(err, 2)) childFails(pipeFd, Step::Dup);
    // The stream files were opened before this and are named from the caller's folder; a relative
    // program name with a slash is looked up from workDir.
    if (!run.workDir.empty() && ::chdir(run.workDir.c_str()) != 0) childFails(pipeFd, Step::Chdir);
    if (run.fileSizeLimit != RLIM_INFINITY) {
        // The hard limit is lowered too, so that an unprivileged child cannot raise the soft one
        // again.
        const rlimit limit{run.fileSizeLimit, run.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) childFails(pipeFd, Step::Limit);
    }
    ::execve(program, argv, envp);
    childFails(pipeFd, Step::Execute);
}

// Blocks until the child ends or the deadline passes: poll on a descriptor of
// the process, which becomes readable when the process ends. False when the
// time ran out, or when the process cannot be watched (Linux before 5.3).
bool endsBefore(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    Descriptor watch;
    watch.fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (watch.fd < 0) return false;
    for (;;) {
        // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait before the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{watch.fd, POLLIN, 0};
        // poll takes an int of milliseconds, so one wait is capped at about 11 days and the loop
        // goes round again.
        const int k = ::poll(&p, 1, left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count()));
        if (k > 0) return true;
        if (k < 0 && errno != EINTR) return false;
        // A poll cut short by a signal, or by the cap on one poll's wait: on to the deadline.
    }
}

} // namespace

std::string ChildEnd::describe() const {
    switch (how) {
    case How::Exited: return "exit status " + std::to_string(code);
    case How::Signalled: return "signal " + std::to_string(code);
    case How::TimedOut: return "no end within the time limit";
    case How::NotStarted: break;
    }
    return "cannot " + failedStep + " " + failedObject + ": " + std::strerror(error);
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> env;
    // environ itself may be null, for instance after clearenv.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
}

std::string findOnPath(const std::string& program, const std::string& searchPath) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry means the current folder: "/bin::/opt" is searched as /bin, then ".",
        // then /opt.
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        // A folder can pass the X_OK test too, hence the check for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            if (candidate[0] == '/') return candidate;
            std::error_code ec;
            // Made absolute because the child may change its folder before the exec.
            const auto full = std::filesystem::absolute(candidate, ec);
            return ec ? candidate : full.string();
        }
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

ChildEnd runChild(const ChildRun& run) {
    // Everything the child needs is made before the fork.
    std::string program = run.program;
    if (program.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        program = findOnPath(run.program, path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
        if (program.empty()) return notStarted("find", run.program + " on the search path", ENOENT);
    }
    Descriptor in, out, err;
    const auto open = [](Descriptor& d, const std::string& name, int flags) {
        // O_CLOEXEC keeps the descriptor out of children that other threads start meanwhile.
        if (!name.empty()) d.fd = aboveStandard(::open(name.c_str(), flags | O_CLOEXEC, 0600));
        return name.empty() || d.fd >= 0;
    };
    if (!run.closeStdin && !open(in, run.stdinFile, O_RDONLY)) return notStarted("open", run.stdinFile, errno);
    // The output files are made or emptied here, even if the program then fails to start.
    if (!open(out, run.stdoutFile, O_WRONLY | O_CREAT | O_TRUNC)) return notStarted("open", run.stdoutFile, errno);
    if (!open(err, run.stderrFile, O_WRONLY | O_CREAT | O_TRUNC)) return notStarted("open", run.stderrFile, errno);

    // execve wants pointers to writable text, so copies are made. They must not change once argv
    // and envp point into them.
    std::vector<std::string> args = run.args.empty() ? std::vector<std::string>{run.program} : run.args;
    std::vector<std::string> env = run.environment;
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // Close-on-exec is set as the pipe is made: a write end inherited by another thread's child
    // would keep the read below from ending.
    if (::pipe2(fds, O_CLOEXEC) != 0) return notStarted("make a pipe for", run.program, errno);
    Descriptor report, reportWrite;
    report.fd = aboveStandard(fds[0]);
    reportWrite.fd = aboveStandard(fds[1]);
    if (report.fd < 0 || reportWrite.fd < 0) return notStarted("make a pipe for", run.program, errno);

    const pid_t pid = ::fork();
    if (pid < 0) return notStarted("start", run.program, errno);
    if (pid == 0) inChild(run, program.c_str(), argv.data(), envp.data(), in.fd, out.fd, err.fd, reportWrite.fd);
    // Done on both sides so that the group exists before a kill of -pid, whichever process runs
    // first.
    if (run.timeLimit.count() > 0) ::setpgid(pid, pid);   // either side may be first
    const auto deadline = std::chrono::steady_clock::now() + run.timeLimit;
    // The parent's own write end must go before the read, which would otherwise never see the end
    // of the pipe.
    reportWrite.reset();
    in.reset();
    out.reset();
    err.reset();

    int failure[2] = {0, 0};
    ssize_t got;
    // Waits until the exec closes the pipe (0 bytes) or a report arrives.
    while ((got = ::read(report.fd, failure, sizeof failure)) < 0 && errno == EINTR) {}
    int status = 0;
    rusage usage {};
    const auto reap = [&] {
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    };
    if (got == static_cast<ssize_t>(sizeof failure)) {
        // The child has left through _exit; it is reaped so that no zombie stays, and its status
        // is not used.
        reap();
        return notStarted(stepName(static_cast<Step>(failure[0])),
                          static_cast<Step>(failure[0]) == Step::Chdir ? run.workDir : program, failure[1]);
    }

    ChildEnd e;
    siginfo_t ended {};
    // A child that ended just as the time ran out still counts as ended. WNOWAIT leaves it to be
    // reaped below, and si_pid stays 0 while it runs. Until it is reaped its pid cannot be reused,
    // so the kill hits the right group.
    if (run.timeLimit.count() > 0 && !endsBefore(pid, deadline) &&
        (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0)) {
        ::kill(-pid, SIGKILL);
        reap();
        e.how = ChildEnd::How::TimedOut;
    } else {
        reap();
        // Without WUNTRACED, wait4 reports only ended children, so one that did not exit was
        // killed by a signal.
        e.how = WIFEXITED(status) ? ChildEnd::How::Exited : ChildEnd::How::Signalled;
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    // Linux gives ru_maxrss in kilobytes: 3000 becomes 3072000 bytes.
    e.maxRssBytes = usage.ru_maxrss * 1024L;
    return e;
}

} // namespace lf::sys
