// Names given in the wrong place: no output of a run (the log, the new grid,
// the report, a FORT6 file) may be one of its inputs or another output. Such
// a run ends before anything is written, with a run-time error that names
// both units and the file; every file stays as it was.
// Labels: e2e
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

namespace fs = std::filesystem;

RunSetup typing(const std::string& keyboard) {
    RunSetup s;
    s.keyboard = keyboard;
    return s;
}

// The files of a case and what they hold, to see that none was touched.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir.path)) m[e.path().string()] = readFile(e.path().string());
    return m;
}

TEST(FileCollisions, AnOutputNamedLikeAnInputOrAnotherOutputIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string earlierLog = dir.write("earlier.log", "Log file of a run of Lithfill2023:\nearlier\n");
    fs::create_symlink(c.params, dir.file("params-link"));
    fs::create_hard_link(c.crust, dir.file("crust-hard-link"));
    struct Case {
        std::string what;
        std::vector<std::string> options;   // before the file names
        std::map<int, std::string> names;   // argument index (0: the log .. 8: the new grid) -> name
        std::map<std::string, std::string> env;
        std::string unitNamed, otherNamed, file;
    };
    const std::vector<Case> cases = {
        {"the report over the parameter file", {"--report", c.params}, {}, {}, "unit 1", "the report", c.params},
        {"the report over the input grid", {"--report", c.grid}, {}, {}, "unit 2", "the report", c.grid},
        {"the report over a dataset", {"--report", c.heatFlow}, {}, {}, "unit 4", "the report", c.heatFlow},
        {"the report over the new grid", {"--report", c.output}, {}, {}, "unit 14", "the report", c.output},
        {"the report over an earlier log", {"--report", earlierLog}, {{0, earlierLog}}, {}, "unit 13", "the report",
         earlierLog},
        {"the log as the new grid", {}, {{8, c.log}}, {}, "unit 14", "unit 13", c.log},
        {"the new grid over the parameter file", {}, {{8, c.params}}, {}, "unit 14", "unit 1", c.params},
        {"the new grid over a dataset", {}, {{8, c.age}}, {}, "unit 14", "unit 7", c.age},
        {"the new grid over a link to the parameter file", {}, {{8, dir.file("params-link")}}, {}, "unit 14",
         "unit 1", dir.file("params-link")},
        {"the log over a hard link to a dataset", {}, {{0, dir.file("crust-hard-link")}}, {}, "unit 11", "unit 13",
         c.crust},
        {"FORT6 over the parameter file", {}, {}, {{"FORT6", c.params}}, "unit 6", "unit 1", c.params},
        {"FORT6 as the log", {}, {}, {{"FORT6", c.log}}, "unit 6", "unit 13", c.log},
        {"FORT13 naming a dataset", {}, {}, {{"FORT13", c.mantle}}, "unit 12", "unit 13",
         c.mantle},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> args = {"--batch"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        std::vector<std::string> names = c.args();
        for (const auto& [i, name] : k.names) names[i] = name;
        // A unit named by FORTn takes no argument.
        if (k.env.count("FORT13") != 0) names.erase(names.begin());
        args.insert(args.end(), names.begin(), names.end());
        const auto before = snapshot(dir);
        RunSetup s;
        s.env = k.env;
        const ExeResult r = runExe(args, s);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");   // not even the banner
        EXPECT_EQ(r.err.rfind("lithfill2023: run-time error on ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;   // one line
        EXPECT_NE(r.err.find(k.unitNamed), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(k.otherNamed), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\"" + k.file + "\""), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(FileCollisions, TheNewGridMayBeWrittenOverItsInputGrid) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const ExeResult apart = runExe(c.args(), typing("\n\n\n\n"));
    ASSERT_EQ(apart.status, 0) << apart.err;
    const std::string filled = readFile(c.output);
    std::vector<std::string> args = c.args();
    args[8] = c.grid;   // filled in place
    const ExeResult inPlace = runExe(args, typing("\n\n\n\n"));
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(readFile(c.grid), filled);
    EXPECT_EQ(inPlace.out, apart.out);
}

TEST(FileCollisions, ANameTypedAtTheQuestionIsHeldAgainstTheEarlierOnes) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    std::vector<std::string> args = c.args();
    args.pop_back();   // the new grid is asked for
    const std::string params = readFile(c.params);
    const ExeResult r = runExe(args, typing("\n\n\n" + c.params + "\n\n"));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.out.find("UNIT 14? "), std::string::npos);
    EXPECT_NE(r.err.find("lithfill2023: run-time error on unit 14 (file \"" + c.params + "\"): the file is also unit 1"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(c.params), params);
}

TEST(FileCollisions, AnOutputAimedAtALoopOfLinksIsARunTimeErrorAndTheLinksStay) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string loop = dir.file("loop.feg");
    fs::create_symlink("loop-back.feg", loop);
    fs::create_symlink("loop.feg", dir.file("loop-back.feg"));
    struct Case {
        std::string what;
        std::vector<std::string> options;
        std::size_t named;   // the argument that names the loop; 9: none
        std::string error;   // how standard error begins
    };
    const std::vector<Case> cases = {
        {"the new grid", {}, 8, "lithfill2023: run-time error on unit 14 (file \"" + loop + "\"): "},
        {"the report", {"--report", loop}, 9, "lithfill2023: run-time error (file \"" + loop + "\"): "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> args = {"--batch"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        std::vector<std::string> names = c.args();
        if (k.named < names.size()) names[k.named] = loop;
        args.insert(args.end(), names.begin(), names.end());
        const ExeResult r = runExe(args, RunSetup{});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(k.error), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("its name cannot be followed to a file (Too many levels of symbolic links)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(fs::read_symlink(loop), "loop-back.feg");
        EXPECT_EQ(fs::read_symlink(dir.file("loop-back.feg")), "loop.feg");
        EXPECT_EQ(temporariesIn(dir.path), 0);
    }
}

// The report file is replaced by its placeholder (a new inode) before the
// run begins; a name typed later that is the report must still be refused.
TEST(FileCollisions, ANameTypedAtTheQuestionIsHeldAgainstAReportTheRunHasReplaced) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string report = dir.write("r.json", "{\"an earlier report\": true}\n");
    fs::create_symlink(report, dir.file("link-to-r.json"));
    struct Case {
        std::string what;
        std::size_t asked;   // the argument left blank: 0 the log, 8 the new grid
        int unit;
        std::string typed;
    };
    const std::vector<Case> cases = {
        {"the new grid typed as the report", 8, 14, report},
        {"the new grid typed as a link to the report", 8, 14, dir.file("link-to-r.json")},
        {"the log typed as the report", 0, 13, report},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> args = {"--report", report};
        for (const auto& a : c.args()) args.push_back(a);
        args[2 + k.asked] = "";   // a blank argument leaves the unit to the question
        const ExeResult r = runExe(args, typing("\n\n\n" + k.typed + "\n\n"));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.out.find("UNIT " + std::to_string(k.unit) + "? "), std::string::npos);
        EXPECT_NE(r.err.find("lithfill2023: run-time error on unit " + std::to_string(k.unit) + " (file \"" + k.typed +
                             "\"): the file is also the report (--report)"),
                  std::string::npos)
            << r.err;
        // The report is the run's, not a grid or a log written over it.
        const auto j = nlohmann::json::parse(readFile(report));
        EXPECT_EQ(j["exitStatus"], 2);
        EXPECT_TRUE(fs::is_symlink(dir.file("link-to-r.json")));
        EXPECT_FALSE(fs::exists(c.output));
    }
}

// The temporary that holds the report an interrupt leaves is an output the
// run has made: a log typed as its name would be written into it and removed
// with it at the end.
TEST(FileCollisions, ANameTypedAtTheQuestionIsHeldAgainstTheReportsTemporary) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string report = dir.file("r.json");
    // The run waits at its first pause on a FIFO; the shell finds the
    // temporary and types its name at the question for the log.
    const std::string script =
        "mkfifo \"$D/keyboard\" || exit 90\n"
        "\"$0\" \"$@\" < \"$D/keyboard\" > \"$D/screen\" 2> \"$D/errors\" &\n"
        "pid=$!\n"
        "exec 3> \"$D/keyboard\"\n"
        "n=0\n"
        "until grep -q 'Press \\[Enter\\]' \"$D/screen\"; do n=$((n+1)); [ $n -gt 600 ] && exit 91; sleep 0.05; done\n"
        "t=\"$D/$(ls -A \"$D\" | grep '^\\.lf-')\"\n"
        "echo \"$t\" > \"$D/temporary\"\n"
        "printf '\\n\\n\\n%s\\n\\n' \"$t\" >&3\n"
        "wait $pid\n"
        "echo $? > \"$D/status\"\n";
    RunSetup s;
    s.program = "/bin/sh";
    s.env["D"] = dir.path.string();
    s.timeLimitSeconds = 60;
    std::vector<std::string> args = {"-c", script, LF_EXE, "--report", report};
    for (const auto& a : c.args()) args.push_back(a);
    args[5] = "";   // the log is asked for
    const ExeResult r = runExe(args, s);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string temporary = readFile(dir.file("temporary"));
    ASSERT_FALSE(temporary.empty());
    temporary.pop_back();
    EXPECT_EQ(readFile(dir.file("status")), "2\n");
    EXPECT_NE(readFile(dir.file("errors"))
                  .find("lithfill2023: run-time error on unit 13 (file \"" + temporary +
                        "\"): the file is also the report's temporary (--report)"),
              std::string::npos)
        << readFile(dir.file("errors"));
    EXPECT_EQ(nlohmann::json::parse(readFile(report))["exitStatus"], 2);
    EXPECT_EQ(temporariesIn(dir.path), 0);
}

} // namespace
} // namespace lf::test
