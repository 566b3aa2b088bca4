// Whole runs of the built program: the console dialogue, the connection of
// units by FORTn variables, arguments and questions, the pauses, the log, and
// the exit status of every kind of end.
// Labels: e2e
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

// One Enter for each pause of a full run: three before the log is opened and one after the job is
// completed.
const std::string fourEnters = "\n\n\n\n";

// Counts matches, overlapping ones too, because the search goes on one character after the last
// match: "aa" is found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(RunSequence, NineArgumentsRunToTheEndWithoutQuestions) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const ExeResult r = runExe(c.args(), {}, fourEnters);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // With nine arguments every unit has its name, so the keyboard serves the pauses alone; a
    // question would take an Enter meant for a pause.
    EXPECT_EQ(countOf(r.out, "File name missing"), 0u);
    EXPECT_EQ(countOf(r.out, "Press [Enter].."), 4u);
    EXPECT_NE(r.out.find("Program Lithfill2023  (version of 10 December 2022)"), std::string::npos);
    EXPECT_NE(r.out.find("CHECK THE LOG FILE CAREFULLY FOR PROBLEMS!"), std::string::npos);
    EXPECT_NE(r.out.find("\nJob completed.\nPress [Enter]..\n"), std::string::npos);
    const std::string log = readFile(c.log);
    // Everything before the table is compared as one string, so an extra line, a changed blank or
    // another number format fails here. Without the table's heading, find gives npos and the whole
    // log is compared.
    EXPECT_EQ(log.substr(0, log.find("Table of results")),
              "Log file of a run of Lithfill2023:\n"
              " \n"
              " The following limits apply in this run:\n"
              "    Lower limit on heat-flow = 0.000+ 0.000E+00 * elevation\n"
              "    Upper limit on heat-flow = 0.300\n"
              "    Lower limit on crustal thickness =   6570.\n"
              "    Upper limit on crustal thickness =  75000.\n"
              "    Upper limit on total lithosphere thickness = 400000.\n"
              "    Upper limit of chemical density variation =     50.\n"
              " \n");
    EXPECT_NE(readFile(c.output).find("(numNod, nRealN, nFakeN, N1000, BRIEF)"), std::string::npos);
}

TEST(RunSequence, WithoutNamesItAsksForNineFilesInOrderEachAfterItsAnnouncement) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const auto a = c.args();
    // Three pauses, the log, the parameters, the grid, five datasets, the output, the last pause.
    std::string keyboard = "\n\n\n";
    // The arguments stand in the order in which the run asks for its units, so the same list
    // serves as the answers: the log for unit 13 first, the output for unit 14 last.
    for (const auto& name : a) keyboard += name + "\n";
    keyboard += "\n";
    const ExeResult r = runExe({}, {}, keyboard);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Each search starts where the last question was found, so the steps must appear in this order
    // and not merely somewhere in the output.
    std::size_t at = 0;
    const std::pair<const char*, const char*> steps[] = {
        {"Attempting to create detailed log file on unit 13", "UNIT 13? "},
        {"Attempting to read input parameter file from unit   1", "UNIT 1? "},
        {"Attempting to read finite-element grid (.FEG) file from unit   2", "UNIT 2? "},
        {"Attempting to read gridded elevations:", "UNIT 3? "},
        {"Attempting to read gridded heat-flow:", "UNIT 4? "},
        {"Attempting to read gridded ages of seafloor:", "UNIT 7? "},
        {"Attempting to read gridded crustal thickness:", "UNIT 11? "},
        {"to the Lithosphere/Asthenosphere Boundary:", "UNIT 12? "},
        {"Please enter a (new) filename with \".feg\" ending: ", "UNIT 14? "},
    };
    // The checks for npos are ASSERTs because the position found is where the next search begins.
    for (const auto& [announcement, question] : steps) {
        const auto p = r.out.find(announcement, at);
        ASSERT_NE(p, std::string::npos) << announcement;
        const auto q = r.out.find(question, p);
        ASSERT_NE(q, std::string::npos) << question;
        // The message is 52 characters long with its line end, so the last one before the question
        // must end exactly where the question begins.
        EXPECT_EQ(r.out.rfind("File name missing or blank - please enter file name\n", q) + 52, q) << question;
        at = q;
    }
}

TEST(RunSequence, FortnTakesPrecedenceAndTheFirstArgumentGoesToTheNextUnit) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    auto a = c.args();
    a.erase(a.begin());   // no log name among the arguments
    // FORT13 already names the log, so the eight arguments left start at unit 1 with the parameter
    // file.
    const ExeResult r = runExe(a, {{"FORT13", c.log}}, fourEnters);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Searching backwards from position 0 can match only at the start, so this tests how the log
    // begins.
    EXPECT_EQ(readFile(c.log).rfind("Log file of a run of Lithfill2023:\n", 0), 0u);

    // Three arguments: the log, the parameters, the grid; the rest is asked for.
    TempDir dir2;
    const SmallCase d = writeSmallCase(dir2);
    std::string keyboard = "\n\n\n";
    // Arguments 3 to 8 are the five datasets and the output, typed after the three pauses; hence
    // the six questions counted below, the first of them for unit 3.
    for (std::size_t i = 3; i < 9; ++i) keyboard += d.args()[i] + "\n";
    const ExeResult s = runExe({d.log, d.params, d.grid}, {}, keyboard + "\n");
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_EQ(countOf(s.out, "File name missing or blank"), 6u);
    EXPECT_EQ(s.out.find("UNIT 2? "), std::string::npos);
    EXPECT_NE(s.out.find("UNIT 3? "), std::string::npos);
}

// Unit 6 and the screen are separate streams: with FORT6 set, the title and the node counter go to
// the file, while announcements of datasets and pauses stay on standard output.
TEST(RunSequence, Fort6SendsUnit6ToAFileWhileTheScreenKeepsItsOwnLines) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string six = dir.file("unit6.txt");
    const ExeResult r = runExe(c.args(), {{"FORT6", six}}, fourEnters);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string unit6 = readFile(six);
    EXPECT_EQ(unit6.rfind(" -------------------------------------------------------------\n", 0), 0u);
    EXPECT_NE(unit6.find("+       6 nodes completed..."), std::string::npos);
    EXPECT_EQ(r.out.find("Program Lithfill2023"), std::string::npos);
    EXPECT_NE(r.out.find("Attempting to read gridded elevations:"), std::string::npos);
    EXPECT_NE(r.out.find("Press [Enter].."), std::string::npos);
}

TEST(RunSequence, EveryKindOfEndHasItsOwnStatus) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);

    // End of input at the second pause: a run-time error, no further pause.
    const ExeResult eof = runExe(c.args(), {}, "\n");
    EXPECT_EQ(eof.status, 2);
    EXPECT_NE(eof.err.find("unit 5"), std::string::npos) << eof.err;
    // The prompt is printed before the read that fails, so the second pause is counted although
    // nothing answered it.
    EXPECT_EQ(countOf(eof.out, "Press [Enter].."), 2u);

    // A fatal stop: the program's message, the pause, status 1; the log keeps its lines.
    std::string params = readFile(c.params);
    // "0.170" and "-0.17" are both five characters long, so the rest of the line keeps its
    // columns. If the text were not found, replace would throw and the test would fail.
    params.replace(params.find("0.170 fFric"), 5, "-0.17");
    const std::string bad = dir.write("bad.params", params);
    auto a = c.args();
    a[1] = bad;
    // One Enter more than a full run needs, so that the pause at the stop does not meet the end of
    // input, which ends a run with status 2 as above.
    const ExeResult stop = runExe(a, {}, fourEnters + "\n");
    EXPECT_EQ(stop.status, 1) << stop.out << stop.err;
    EXPECT_NE(stop.out.find("negative fault friction fFric is not physical."), std::string::npos);
    EXPECT_NE(readFile(c.log).find("Table of results"), std::string::npos);
    // A fatal stop speaks on standard output only; the run-time errors of the other two cases are
    // looked for on standard error.
    EXPECT_TRUE(stop.err.empty()) << stop.err;

    // A missing dataset: a run-time input error naming the unit and the file.
    a = c.args();
    a[5] = dir.file("no-such-ages.grd");
    const ExeResult missing = runExe(a, {}, fourEnters);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("unit 7"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("no-such-ages.grd"), std::string::npos) << missing.err;
}

// The log replaces an existing regular file only when the file is empty or is
// a log of this program; any other file ends the run before anything is
// written to it. Eight arguments with the parameter file first make the
// parameter file the log.
TEST(RunSequence, TheLogReplacesOnlyAnEmptyFileOrAnEarlierLog) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string refusal =
        ": the file is not a log of this program (its first line is not \"Log file of a run of "
        "Lithfill2023:\") and was left untouched\n";
    {
        // Kept from before the run, so that the comparison at the end shows the parameter file
        // unchanged.
        const std::string params = readFile(c.params);
        auto a = c.args();
        a.erase(a.begin());
        const ExeResult r = runExe(a, {}, fourEnters);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.err, "lithfill2023: run-time error on unit 13 (file \"" + c.params + "\")" + refusal);
        EXPECT_NE(r.out.find("Attempting to create detailed log file on unit 13"), std::string::npos);
        EXPECT_EQ(r.out.find("The following limits apply"), std::string::npos) << r.out;
        EXPECT_EQ(readFile(c.params), params);
    }
    struct Case {
        std::string contents;
        bool replaced;
    };
    // The whole first line decides: a CR before the line end or no line end at all is accepted,
    // but text after the colon, a leading blank, a missing colon or other capitals are not.
    const Case cases[] = {
        {"", true},
        {"Log file of a run of Lithfill2023:\n an earlier table\n", true},
        {"Log file of a run of Lithfill2023:\r\n", true},
        {"Log file of a run of Lithfill2023:", true},
        {"Log file of a run of Lithfill2023: (kept)\n", false},
        {" Log file of a run of Lithfill2023:\n", false},
        {"Log file of a run of Lithfill2023\n", false},
        {"log file of a run of lithfill2023:\n", false},
        {"Title of a parameter file\n0.170 fFric\n", false},
    };
    for (const bool byFort13 : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE((byFort13 ? "FORT13, " : "argument, ") + k.contents);
            // Written anew for each case, because a run that replaced the log leaves its own log
            // there, which the next run would accept.
            dir.write("run.log", k.contents);
            // A grid left by an accepted case would otherwise make the check that a refused run
            // writes no output fail.
            std::filesystem::remove(c.output);
            auto a = c.args();
            std::map<std::string, std::string> env;
            if (byFort13) {
                env["FORT13"] = c.log;
                // The log's argument has to go when FORT13 names it, or it would be taken for unit
                // 1 and each later name would move one unit on.
                a.erase(a.begin());
            }
            const ExeResult r = runExe(a, env, fourEnters);
            if (k.replaced) {
                EXPECT_EQ(r.status, 0) << r.err;
                // The limits must follow the first line at once, which shows that the earlier
                // table is gone and that nothing was appended to it.
                EXPECT_EQ(readFile(c.log).rfind("Log file of a run of Lithfill2023:\n \n The following limits", 0), 0u);
            } else {
                EXPECT_EQ(r.status, 2) << r.err;
                EXPECT_EQ(r.err, "lithfill2023: run-time error on unit 13 (file \"" + c.log + "\")" + refusal);
                EXPECT_EQ(readFile(c.log), k.contents);
                EXPECT_FALSE(std::filesystem::exists(c.output));
            }
        }
    }
    // A new file, and a device, as before.
    for (const std::string& log : {dir.file("new.log"), std::string("/dev/null")}) {
        SCOPED_TRACE(log);
        auto a = c.args();
        a[0] = log;
        EXPECT_EQ(runExe(a, {}, fourEnters).status, 0);
    }
    // Only the new file is read back, since /dev/null keeps nothing.
    EXPECT_EQ(readFile(dir.file("new.log")).rfind("Log file of a run of Lithfill2023:\n", 0), 0u);
}

// An overflow has a status of its own, 3, apart from the 1 of a fatal stop and the 2 of a run-time
// error.
TEST(RunSequence, AFloatingPointFaultEndsTheRunAtOnceAndLeavesNoPartialGrid) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    std::string p = readFile(c.params);
    const auto at = p.find("9.800E+00 gMean");
    ASSERT_NE(at, std::string::npos);
    // 1.000E+308 is still a finite double, the largest being about 1.8E+308, so the value can be
    // read and the overflow comes only in the arithmetic: twice gMean is already too large.
    p.replace(at, 9, "1.000E+308");
    auto a = c.args();
    a[1] = dir.write("huge-g.params", p);
    const std::string old = dir.write("filled.feg", "an earlier grid\n");
    const ExeResult r = runExe(a, {}, fourEnters);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("floating-point"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(old), "an earlier grid\n");
}

} // namespace
} // namespace lf::test
