#include "support/test_io.h"

#include "sys/atomic_file.h"
#include "sys/read_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "sys/child_process.h"

namespace lf::test {

std::string TempDir::write(const std::string& name, const std::string& contents) const {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary) << contents;
    return p;
}

std::string readFile(const std::string& path) { return sys::readWholeFileOrEmpty(path); }

int temporariesIn(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().rfind(sys::temporaryPrefix, 0) == 0;
    return n;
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

namespace {

// Under ctest every test is told its labels (LF_TEST_LABELS, comma-separated):
// a test that runs a program of this project (one in the build folder itself,
// not a comparator built for the tests) must carry e2e, or `ctest -LE e2e`
// would run it among the in-process tests.
void expectLabelledEndToEnd(const std::string& program) {
    const char* labels = std::getenv("LF_TEST_LABELS");
    if (labels == nullptr) return;
    std::error_code ec;
    const auto folder = std::filesystem::weakly_canonical(std::filesystem::path(program).parent_path(), ec);
    if (ec || folder != std::filesystem::weakly_canonical(LF_BINARY_DIR, ec)) return;
    if ((std::string(",") + labels + ",").find(",e2e,") == std::string::npos)
        ADD_FAILURE() << "this test runs " << program
                      << ", a program of the project, and is not labelled e2e: give it a \"// Labels\" line";
}

} // namespace

ExeResult runExe(const std::vector<std::string>& args, const RunSetup& setup) {
    TempDir tmp;
    sys::ChildRun run;
    run.stdinFile = tmp.write("stdin.txt", setup.keyboard);
    run.closeStdin = setup.closeKeyboard;
    run.stdoutFile = setup.screen.empty() ? tmp.file("stdout.txt") : setup.screen;
    run.stderrFile = tmp.file("stderr.txt");
    run.workDir = setup.workDir;
    run.fileSizeLimit = setup.fileSizeLimit;
    run.timeLimit = std::chrono::seconds(setup.timeLimitSeconds);
    for (const std::string& s : setup.envAlone ? std::vector<std::string>{} : sys::currentEnvironment()) {
        if (s.rfind("FORT", 0) == 0) continue;   // the run sees only the FORTn variables given here
        if (s.rfind("ASAN_OPTIONS=", 0) == 0 || s.rfind("UBSAN_OPTIONS=", 0) == 0) continue;
        run.environment.push_back(s);
    }
    // In a sanitizer build a report ends the program with a status of its own,
    // never one that the program gives (0 to 3), so that a test cannot take a
    // report for an ordinary stop. Other builds do not read these variables.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* given = std::getenv(name);
        std::string v = std::string(name) + "=" + (given ? std::string(given) + ":" : std::string());
        v += name[0] == 'A' ? "exitcode=86" : "exitcode=87:print_stacktrace=1";
        run.environment.push_back(v);
    }
    for (const auto& [k, v] : setup.env) run.environment.push_back(k + "=" + v);
    run.program = setup.program.empty() ? LF_EXE : setup.program;
    expectLabelledEndToEnd(run.program);
    run.args = {run.program};
    run.args.insert(run.args.end(), args.begin(), args.end());

    const sys::ChildEnd end = sys::runChild(run);
    ExeResult r;
    switch (end.how) {
    case sys::ChildEnd::How::Exited: r.status = end.code; break;
    case sys::ChildEnd::How::Signalled: r.status = 128 + end.code; break;
    case sys::ChildEnd::How::TimedOut: r.status = -2; break;
    case sys::ChildEnd::How::NotStarted:
        r.status = -1;
        r.err = end.describe();
        return r;
    }
    if (setup.screen.empty()) r.out = readFile(run.stdoutFile);
    r.err = readFile(run.stderrFile);
    return r;
}

} // namespace lf::test
