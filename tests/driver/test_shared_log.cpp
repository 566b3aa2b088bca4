// Two runs at once on one log (or one FORT6 file): the lines of both would mix
// in it, so the file is written by one run at a time. The run that finds the
// file in use ends with a run-time error that names it, before writing to it,
// and the other run's file stays whole.
// Labels: e2e
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

const std::string logOfAnEarlierRun = "Log file of a run of Lithfill2023:\nan earlier run\n";

TEST(SharedLog, ASecondRunOnALogInUseIsRefusedAndTheFirstRunsLogStaysWhole) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    RunSetup alone;
    alone.keyboard = "\n\n\n\n";
    ASSERT_EQ(runExe(c.args(), alone).status, 0);
    const std::string wholeLog = readFile(c.log);
    dir.write(std::filesystem::path(c.log).filename().string(), logOfAnEarlierRun);
    // The first run waits at its last pause, its log written and still open;
    // the second, a batch run on the same log, starts then.
    const std::string script =
        "mkfifo \"$D/keyboard\" || exit 90\n"
        "\"$0\" \"$@\" < \"$D/keyboard\" > \"$D/screen\" 2> \"$D/errors\" &\n"
        "pid=$!\n"
        "exec 3> \"$D/keyboard\"\n"
        "printf '\\n\\n\\n' >&3\n"
        "n=0\n"
        "until grep -q 'Job completed' \"$D/screen\"; do n=$((n+1)); [ $n -gt 1200 ] && exit 91; sleep 0.05; done\n"
        "FORT14=\"$D/second.feg\" \"$0\" --batch \"$@\" > \"$D/second-screen\" 2> \"$D/second-errors\"\n"
        "echo $? > \"$D/second-status\"\n"
        "printf '\\n' >&3\n"
        "wait $pid\n"
        "echo $? > \"$D/first-status\"\n";
    RunSetup s;
    s.program = "/bin/sh";
    s.env["D"] = dir.path.string();
    s.timeLimitSeconds = 120;
    std::vector<std::string> args = {"-c", script, LF_EXE};
    for (const auto& a : c.args()) args.push_back(a);
    const ExeResult r = runExe(args, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("first-status")), "0\n") << readFile(dir.file("errors"));
    EXPECT_EQ(readFile(dir.file("second-status")), "2\n");
    const std::string errors = readFile(dir.file("second-errors"));
    EXPECT_EQ(errors, "lithfill2023: run-time error on unit 13 (file \"" + c.log +
                          "\"): the file is in use: another run is writing it (another process holds a lock on it "
                          "for writing), and two runs may not write one file at once; the file is left untouched\n");
    EXPECT_EQ(readFile(c.log), wholeLog);
    EXPECT_EQ(temporariesIn(dir.path), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("second.feg")));
}

// Another process holds the lock, as a run does while it writes the file.
TEST(SharedLog, AFileWhoseLockAnotherProcessHoldsIsLeftUntouched) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string consoleFile = dir.write("console.txt", "an earlier console\n");
    struct Case {
        std::string what, file, earlier;
        std::map<std::string, std::string> env;
        int unit;
    };
    const std::vector<Case> cases = {
        {"the log", c.log, logOfAnEarlierRun, {}, 13},
        {"a FORT6 file", consoleFile, "an earlier console\n", {{"FORT6", consoleFile}}, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dir.write(std::filesystem::path(k.file).filename().string(), k.earlier);
        const int held = ::open(k.file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        std::vector<std::string> args = {"--batch"};
        for (const auto& a : c.args()) args.push_back(a);
        RunSetup s;
        s.env = k.env;
        const ExeResult r = runExe(args, s);
        ::close(held);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("run-time error on unit " + std::to_string(k.unit) + " (file \"" + k.file +
                             "\"): the file is in use"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(k.file), k.earlier);
        EXPECT_FALSE(std::filesystem::exists(c.output));
        // Once the lock is free the same run goes through.
        EXPECT_EQ(runExe(args, s).status, 0);
        std::filesystem::remove(c.output);
    }
}

} // namespace
} // namespace lf::test
