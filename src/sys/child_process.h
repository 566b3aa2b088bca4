#pragma once
// Running another program as a child process: the one place of the project
// that starts processes. An argument vector (never a shell), an environment,
// a working folder, files for the standard streams, limits, and a wait that
// blocks until the child ends or its time is up.
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

namespace lf::sys {

// What to run and how.
struct ChildRun {
    // The file to execute. A name without '/' is looked for on the caller's
    // PATH, as a shell would.
    std::string program;
    // The arguments the child sees, its name (argv[0]) first; empty: the program alone.
    std::vector<std::string> args;
    // The whole environment of the child, "NAME=value" each (see currentEnvironment).
    std::vector<std::string> environment;
    // Empty: the caller's working folder.
    std::string workDir;
    // The standard streams: a file to read (stdin) or to make afresh, mode
    // 0600, or truncate (stdout, stderr). Empty: the caller's own stream.
    std::string stdinFile, stdoutFile, stderrFile;
    bool closeStdin = false;   // standard input closed from the start (stdinFile unused)
    // A limit on the size of every file the child writes (RLIMIT_FSIZE).
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // > 0: the child runs in a process group of its own, which is killed
    // (SIGKILL) when the time is up. 0: no limit, and the child stays in the
    // caller's group, so that an interrupt from the terminal reaches it too.
    std::chrono::milliseconds timeLimit{0};
};

// How the child ended. The child starts with SIGPIPE and SIGXFSZ at their
// default actions and no signal blocked, as a shell would start it.
struct ChildEnd {
    enum class How { NotStarted, Exited, Signalled, TimedOut };
    How how = How::NotStarted;
    int code = 0;          // the exit status (Exited) or the signal (Signalled)
    // NotStarted: what could not be done ("open", "chdir", "execute", ...),
    // its object, and the errno.
    std::string failedStep, failedObject;
    int error = 0;
    long maxRssBytes = 0;  // the child's peak resident memory

    bool succeeded() const { return how == How::Exited && code == 0; }
    // "exit status 2", "signal 9", "no end within the time limit", or why it did not start.
    std::string describe() const;
};

// Runs the child and waits for its end. Safe to call from several threads at
// once; between the fork and the exec the child calls only functions that are
// safe in a child of a process with threads.
ChildEnd runChild(const ChildRun& run);

// The caller's environment, "NAME=value" each.
std::vector<std::string> currentEnvironment();

// The full name of a program found on a search path (a PATH value); empty when
// no directory of the path holds an executable file of that name.
std::string findOnPath(const std::string& program, const std::string& searchPath);

} // namespace lf::sys
