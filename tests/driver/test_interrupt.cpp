// An interrupt (SIGINT, SIGTERM) during a run: the temporaries are removed,
// earlier outputs stay as they were, the report says that the run was
// interrupted, and the process ends by the signal (status 130 or 143).
// Labels of Interrupt.TheProgramEndsByTheSignalAtAPause: e2e
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>

#include "common/units.h"
#include "driver/interrupt.h"
#include "driver/report.h"
#include "driver/run_place.h"
#include "support/small_case.h"
#include "support/test_io.h"
#include "sys/atomic_file.h"

namespace lf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(Interrupt, WhileTheNewGridIsWrittenItsTemporaryGoesAndTheReportSaysSo) {
    TempDir dir;
    const std::string grid = dir.write("filled.feg", "an earlier grid\n");
    const std::string report = dir.file("report.json");
    const auto child = [&] {
        installInterruptHandlers();
        if (!beginReportFile(report).empty() || !prepareInterruptReport(report)) std::_Exit(1);
        beginRunPlace();
        enterPhase(RunPhase::Output, 14);
        TestIo t;
        t.io.env.fortVars["FORT14"] = grid;
        writeAtomically(t.io, 14);
        writeRecord(t.io, 14, "the first record of a new grid");
        ::raise(SIGINT);
        std::_Exit(2);
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGINT), "lithfill2023: interrupted by SIGINT");
    EXPECT_EQ(readFile(grid), "an earlier grid\n");
    EXPECT_EQ(temporariesIn(dir.path), 0);
    const json j = json::parse(readFile(report));
    EXPECT_FALSE(j["completed"].get<bool>());
    EXPECT_EQ(j["exitStatus"], 130);
    EXPECT_EQ(j["stopped"]["where"], "output");   // the phase, as standard error's "writing the new grid"
    EXPECT_NE(j["stopped"]["why"].get<std::string>().find("interrupted by SIGINT"), std::string::npos) << j.dump();
}

// The run's last steps as finishRun takes them: a signal between the
// withdrawal of the interrupt report and the final report's rename, or after
// the rename, must not end the process with a status the report does not give.
TEST(Interrupt, ASignalInTheRunsLastStepsChangesNeitherTheReportNorTheStatus) {
    TempDir dir;
    const std::string report = dir.file("report.json");
    const auto child = [&](bool beforeTheRename) {
        installInterruptHandlers();
        if (!beginReportFile(report).empty() || !prepareInterruptReport(report)) std::_Exit(1);
        beginRunPlace();
        enterPhase(RunPhase::End);
        beginFinalSteps();
        if (beforeTheRename) ::raise(SIGTERM);
        RunFacts f;
        f.completed = true;
        if (!endReportFile(report, reportJson(f)).empty()) std::_Exit(1);
        if (!beforeTheRename) ::raise(SIGTERM);
        std::_Exit(0);
    };
    for (const bool beforeTheRename : {true, false}) {
        SCOPED_TRACE(beforeTheRename ? "before the rename" : "after the rename");
        EXPECT_EXIT(child(beforeTheRename), ::testing::ExitedWithCode(0), "");
        const json j = json::parse(readFile(report));
        EXPECT_TRUE(j["completed"].get<bool>()) << j.dump();
        EXPECT_EQ(j["exitStatus"], 0);
        EXPECT_EQ(temporariesIn(dir.path), 0);
    }
}

TEST(Interrupt, TheProgramEndsByTheSignalAtAPause) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string earlierGrid = "an earlier grid of the same name\n";
    dir.write("filled.feg", earlierGrid);
    const std::string report = dir.file("report.json");
    // The program waits at its first pause on a FIFO that the shell holds
    // open; the shell sends SIGTERM once the pause's prompt shows.
    const std::string script =
        "mkfifo \"$D/keyboard\" || exit 90\n"
        "\"$0\" \"$@\" < \"$D/keyboard\" > \"$D/screen\" 2> \"$D/errors\" &\n"
        "pid=$!\n"
        "exec 3> \"$D/keyboard\"\n"
        "n=0\n"
        "until grep -q 'Press \\[Enter\\]' \"$D/screen\"; do n=$((n+1)); [ $n -gt 600 ] && exit 91; sleep 0.05; done\n"
        "kill -TERM $pid\n"
        "wait $pid\n"
        "echo $? > \"$D/status\"\n";
    RunSetup s;
    s.program = "/bin/sh";
    s.env["D"] = dir.path.string();
    s.timeLimitSeconds = 60;
    std::vector<std::string> args = {"-c", script, LF_EXE, "--report", report};
    for (const auto& a : c.args()) args.push_back(a);
    args.back() = dir.file("filled.feg");
    const ExeResult r = runExe(args, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("status")), "143\n");
    EXPECT_NE(readFile(dir.file("errors")).find("lithfill2023: interrupted by SIGTERM"), std::string::npos)
        << readFile(dir.file("errors"));
    EXPECT_EQ(readFile(dir.file("filled.feg")), earlierGrid);
    EXPECT_EQ(temporariesIn(dir.path), 0);
    const json j = json::parse(readFile(report));
    EXPECT_EQ(j["exitStatus"], 143);
    EXPECT_EQ(j["stopped"]["where"], "start");   // the first pause
    EXPECT_NE(j["stopped"]["why"].get<std::string>().find("interrupted by SIGTERM"), std::string::npos);
}

} // namespace
} // namespace lf::test
