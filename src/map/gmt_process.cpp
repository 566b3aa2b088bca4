#include "map/gmt_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "map/map_error.h"
#include "map/text_file.h"

extern char** environ;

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
    const std::size_t first = lines.size() > 12 ? lines.size() - 12 : 0;
    std::string s;
    for (std::size_t i = first; i < lines.size(); ++i) s += "\n  " + lines[i];
    return s;
}

} // namespace

std::string findOnPath(const std::string& program, const std::string& searchPath) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            if (candidate[0] == '/') return candidate;
            std::error_code ec;
            const auto full = std::filesystem::absolute(candidate, ec);
            return ec ? candidate : full.string();
        }
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

TempFolder::TempFolder(const std::string& base) {
    std::string tmpl = base + "/lithfill-map-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw MapError("cannot make a temporary folder in " + base + ": " + std::strerror(errno));
    path = tmpl;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

GmtRunner makeGmtRunner(const std::string& program, const std::string& workDir) {
    GmtRunner r;
    r.program = program;
    r.workDir = workDir;
    const std::string session = workDir.substr(workDir.find_last_of('/') + 1);
    std::filesystem::create_directories(workDir + "/gmt-user");
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string s = *e;
        if (s.rfind("GMT_SESSION_NAME=", 0) == 0 || s.rfind("GMT_TMPDIR=", 0) == 0 ||
            s.rfind("GMT_USERDIR=", 0) == 0 || s.rfind("PWD=", 0) == 0)
            continue;
        r.environment.push_back(s);
    }
    r.environment.push_back("GMT_SESSION_NAME=" + session);
    r.environment.push_back("GMT_TMPDIR=" + workDir);
    r.environment.push_back("GMT_USERDIR=" + workDir + "/gmt-user");
    r.environment.push_back("PWD=" + workDir);
    return r;
}

void runGmt(const GmtRunner& r, const std::vector<std::string>& args, const std::string& stdoutFile) {
    if (interrupted) throw MapError("interrupted by signal " + std::to_string(interrupted) + "; no picture written", 128 + interrupted);
    const std::string errFile = r.workDir + "/gmt-messages.txt";
    const std::string outFile = stdoutFile.empty() ? r.workDir + "/gmt-output.txt" : stdoutFile;

    std::vector<char*> argv;
    std::string arg0 = "gmt";
    argv.push_back(arg0.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopies(r.environment);
    std::vector<char*> envp;
    for (std::string& e : envCopies) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, r.workDir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, r.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    const std::string what = "gmt " + (args.empty() ? std::string() : args[0]);
    if (rc != 0) throw MapError("cannot run " + r.program + ": " + std::strerror(rc));

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw MapError("lost track of " + what + ": " + std::strerror(errno), exitMapDrawing);
    }
    if (interrupted) throw MapError("interrupted by signal " + std::to_string(interrupted) + "; no picture written", 128 + interrupted);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status));
    throw MapError(what + " failed (" + how + "):" + quoteMessages(slurp(errFile)), exitMapDrawing);
}

void noteInterrupt(int signal) noexcept { interrupted = signal; }
int interruptSignal() noexcept { return interrupted; }

} // namespace lf::map
