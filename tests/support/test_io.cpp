#include "support/test_io.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lf::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lf-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary) << contents;
    return p;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TestIo::TestIo(const std::string& keyboard, std::map<std::string, std::string> fortVars,
               std::vector<std::string> args) {
    const std::string kb = dir.write("keyboard.txt", keyboard);
    outPath_ = dir.file("screen.txt");
    inFd_ = ::open(kb.c_str(), O_RDONLY | O_CLOEXEC);
    outFd_ = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    RunEnvironment env;
    env.args = std::move(args);
    env.fortVars = std::move(fortVars);
    env.inFd = inFd_;
    env.outFd = outFd_;
    env.errFd = outFd_;
    initUnits(io, std::move(env));
}

TestIo::~TestIo() {
    closeAll(io);
    if (inFd_ >= 0) ::close(inFd_);
    if (outFd_ >= 0) ::close(outFd_);
}

std::string TestIo::screen() { return readFile(outPath_); }

void TestIo::input(int unit, const std::string& contents) {
    const std::string name = "unit" + std::to_string(unit) + ".txt";
    io.env.fortVars["FORT" + std::to_string(unit)] = dir.write(name, contents);
}

std::string TestIo::output(int unit, const std::string& name) {
    const std::string p = dir.file(name);
    io.env.fortVars["FORT" + std::to_string(unit)] = p;
    return p;
}

ExeResult runExe(const std::vector<std::string>& args, const RunSetup& setup) {
    TempDir tmp;
    const std::string in = tmp.write("stdin.txt", setup.keyboard);
    const std::string out = setup.screen.empty() ? tmp.file("stdout.txt") : setup.screen;
    const std::string err = tmp.file("stderr.txt");
    // Everything the child needs is made before the fork: between fork and
    // exec it calls only what is safe in a child of a process with threads.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e && !setup.envAlone; ++e) {
        const std::string s = *e;
        if (s.rfind("FORT", 0) == 0) continue;   // the run sees only the FORTn variables given here
        if (s.rfind("ASAN_OPTIONS=", 0) == 0 || s.rfind("UBSAN_OPTIONS=", 0) == 0) continue;
        envStrings.push_back(s);
    }
    // In a sanitizer build a report ends the program with a status of its own,
    // never one that the program gives (0 to 3), so that a test cannot take a
    // report for an ordinary stop. Other builds do not read these variables.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* given = std::getenv(name);
        std::string v = std::string(name) + "=" + (given ? std::string(given) + ":" : std::string());
        v += name[0] == 'A' ? "exitcode=86" : "exitcode=87:print_stacktrace=1";
        envStrings.push_back(v);
    }
    for (const auto& [k, v] : setup.env) envStrings.push_back(k + "=" + v);
    const char* program = setup.program.empty() ? LF_EXE : setup.program.c_str();
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fo, 1);
        ::dup2(fe, 2);
        if (setup.closeKeyboard) {
            ::close(0);
        } else {
            const int fi = ::open(in.c_str(), O_RDONLY);
            ::dup2(fi, 0);
        }
        if (!setup.workDir.empty() && ::chdir(setup.workDir.c_str()) != 0) ::_exit(126);
        // The default action of SIGXFSZ, as a shell leaves it.
        ::signal(SIGXFSZ, SIG_DFL);
        if (setup.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
        ::execve(program, argv.data(), envp.data());
        ::_exit(127);
    }
    ExeResult r;
    if (pid < 0) return r;
    int status = 0;
    bool killed = false;
    if (setup.timeLimitSeconds <= 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.timeLimitSeconds);
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    r.status = killed ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (setup.screen.empty()) r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

} // namespace lf::test
