#include "common/units.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/run_context.h"
#include "common/run_errors.h"
#include "common/stop.h"
#include "support/locked_folder.h"
#include "support/test_io.h"

namespace lf {
namespace {

TEST(Units, ConnectionRuleTakesFortnThenArgumentsThenAsks) {
    test::TestIo t("  typed.txt  \n");
    t.dir.write("env.txt", "e\n");
    t.dir.write("arg.txt", "a\n");
    t.dir.write("typed.txt", "k\n");
    t.io.env.fortVars["FORT3"] = " " + t.dir.file("env.txt") + " ";
    t.io.env.args = {t.dir.file("arg.txt")};
    std::filesystem::current_path(t.dir.path);
    std::string_view line;
    ASSERT_TRUE(nextLine(inputUnit(t.io, 4), line));   // takes the argument
    EXPECT_EQ(line, "a");
    ASSERT_TRUE(nextLine(inputUnit(t.io, 3), line));   // FORT3, blanks around it ignored
    EXPECT_EQ(line, "e");
    ASSERT_TRUE(nextLine(inputUnit(t.io, 7), line));   // asks
    EXPECT_EQ(line, "k");
    EXPECT_EQ(t.screen(), "File name missing or blank - please enter file name\nUNIT 7? ");
    std::filesystem::current_path("/");
}

// A file bound to a unit by its path takes the place of the unit's FORTn
// variable, and is held against the run's other files as one named by FORTn
// is: an output bound to an input's file is refused before it is opened.
TEST(Units, AFileBoundToAUnitIsConnectedAndHeldAsFortnWould) {
    test::TestIo t;
    t.dir.write("bound.txt", "b\n");
    t.dir.write("env.txt", "e\n");
    t.io.env.fortVars["FORT3"] = t.dir.file("env.txt");
    t.io.env.args = {t.dir.file("env.txt")};
    bindUnitFile(t.io, 3, " " + t.dir.file("bound.txt") + " ");
    std::string_view line;
    ASSERT_TRUE(nextLine(inputUnit(t.io, 3), line));   // the bound file, before FORT3
    EXPECT_EQ(line, "b");
    EXPECT_EQ(t.io.nextArg, 0u);                         // no argument taken
    bindUnitFile(t.io, 13, t.dir.file("bound.txt"));
    try {
        writeRecord(t.io, 13, "x");
        FAIL() << "an output bound to an input's file was opened";
    } catch (const IoError& e) {
        EXPECT_EQ(e.unit, 13);
        EXPECT_NE(std::string(e.what()).find("also unit 3"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::readFile(t.dir.file("bound.txt")), "b\n");
}

// An output unit kept in memory holds its records in order and names,
// connects and writes no file, whatever FORTn says.
TEST(Units, AUnitKeptInMemoryHoldsItsRecordsAndWritesNoFile) {
    test::TestIo t;
    t.io.env.fortVars["FORT13"] = t.dir.file("log.txt");
    keepRecordsInMemory(t.io, 13);
    writeRecord(t.io, 13, "first");
    writeRecord(t.io, 13, "");
    writeRecord(t.io, 13, " third ");
    closeAll(t.io);
    EXPECT_EQ(takeKeptRecords(t.io, 13), (std::vector<std::string>{"first", "", " third "}));
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("log.txt")));
    EXPECT_TRUE(takeKeptRecords(t.io, 12).empty());
}

TEST(Units, EndOfInputAtAQuestionOrAPauseIsAnError) {
    test::TestIo t("");
    EXPECT_THROW(inputUnit(t.io, 2), IoError);
    test::TestIo p("\n");
    pauseForEnter(p.io);
    EXPECT_THROW(pauseForEnter(p.io), IoError);
    EXPECT_EQ(p.screen(), "Press [Enter]..\nPress [Enter]..");  // the carriage control is not shown
}

TEST(Units, ConsoleFollowsCarriageControlAndFilesKeepIt) {
    test::TestIo t;
    const std::string log = t.output(13, "log.txt");
    writeRecord(t.io, 6, " first");
    writeRecord(t.io, 6, " ");
    writeRecord(t.io, 6, "+       1 done");
    writeRecord(t.io, 6, "+       2 done");
    writeRecord(t.io, 6, " last");
    writeRecord(t.io, 13, " log line");
    writeRecord(t.io, 13, "+plus");
    EXPECT_EQ(test::readFile(log), " log line\n+plus\n");   // written through at once
    closeAll(t.io);
    EXPECT_EQ(t.screen(), "first\n\r       1 done\r       2 done\nlast\n");
}

TEST(Units, Fort6RedirectsUnit6ButNotTheScreen) {
    test::TestIo t;
    const std::string six = t.output(6, "six.txt");
    writeRecord(t.io, 6, " to unit 6");
    writeScreen(t.io, " to the screen");
    closeAll(t.io);
    EXPECT_EQ(test::readFile(six), " to unit 6\n");
    EXPECT_EQ(t.screen(), "to the screen\n");
}

TEST(Units, BackspaceAndLinesLongerThanABlock) {
    test::TestIo t;
    // The longest line a unit takes (1 MiB), which crosses the end of the first block read.
    const std::string longLine(1u << 20, 'x');
    t.input(1, "one\r\ntwo\n" + longLine + "\nlast");
    InputUnit& u = inputUnit(t.io, 1);
    std::string_view line;
    ASSERT_TRUE(nextLine(u, line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(nextLine(u, line));
    backspace(u);
    ASSERT_TRUE(nextLine(u, line));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(nextLine(u, line));
    EXPECT_EQ(line.size(), longLine.size());
    ASSERT_TRUE(nextLine(u, line));
    EXPECT_EQ(line, "last");   // a last line without a line end
    EXPECT_FALSE(nextLine(u, line));
}

// A reader that parses the unit's text in place: what it marks read is gone,
// the unread text stands where the file says, and the unit reads on from any
// offset of its file with lines handed out as usual.
TEST(Units, CursorOfAReaderInPlace) {
    test::TestIo t;
    t.input(1, "one\n12 34\nthree\nfour\n");
    InputUnit& u = inputUnit(t.io, 1);
    std::string_view line;
    ASSERT_TRUE(nextLine(u, line));
    EXPECT_EQ(unreadText(u), "12 34\nthree\nfour\n");
    markRead(u, 3);
    forgetLastLine(u);
    backspace(u);   // nothing to step back to
    UnreadFile f;
    ASSERT_TRUE(unreadFile(u, f));
    EXPECT_EQ(f.offset, 7u);
    EXPECT_EQ(f.size, 21u);
    ASSERT_TRUE(nextLine(u, line));
    EXPECT_EQ(line, "34");
    readOnFrom(u, 16);
    EXPECT_EQ(unreadText(u), "");
    ASSERT_TRUE(nextLine(u, line));
    EXPECT_EQ(line, "four");
    EXPECT_FALSE(nextLine(u, line));
    EXPECT_FALSE(unreadFile(u, f));   // its end is read
}

TEST(Units, AtomicOutputReplacesTheOldFileOnlyAtCommit) {
    test::TestIo t;
    const std::string grid = t.dir.write("new.feg", "old contents\n");
    t.io.env.fortVars["FORT14"] = grid;
    writeAtomically(t.io, 14);
    writeRecord(t.io, 14, "new record");
    EXPECT_EQ(test::readFile(grid), "old contents\n");
    commitOutput(t.io, 14);
    EXPECT_EQ(test::readFile(grid), "new record\n");

    test::TestIo f;
    const std::string kept = f.dir.write("kept.feg", "old contents\n");
    f.io.env.fortVars["FORT14"] = kept;
    writeAtomically(f.io, 14);
    writeRecord(f.io, 14, "half a grid");
    closeAll(f.io);   // a stop before the commit
    EXPECT_EQ(test::readFile(kept), "old contents\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path), {}), 3);  // no temporary left
}

TEST(Units, AnEarlierFileOfTheNewGridIsNeverTruncated) {
    // A name so long that a temporary named after it would not fit: the
    // temporary's name is short, so the grid is still replaced whole.
    test::TestIo t;
    const std::string longName = t.dir.write(std::string(250, 'g'), "an earlier grid\n");
    t.io.env.fortVars["FORT14"] = longName;
    writeAtomically(t.io, 14);
    writeRecord(t.io, 14, "new record");
    EXPECT_EQ(test::readFile(longName), "an earlier grid\n");
    commitOutput(t.io, 14);
    EXPECT_EQ(test::readFile(longName), "new record\n");

    // Where no temporary can be made at all, nothing is written and the
    // earlier file stays as it was.
    test::TestIo f;
    const std::string locked = f.dir.file("locked");
    std::filesystem::create_directory(locked);
    const std::string grid = f.dir.write("locked/grid.feg", "an earlier grid\n");
    const test::LockedFolder lock(locked);
    if (lock.path.empty()) GTEST_SKIP() << "no folder can be locked against new files here";
    f.io.env.fortVars["FORT14"] = grid;
    writeAtomically(f.io, 14);
    try {
        writeRecord(f.io, 14, "half a grid");
        ADD_FAILURE() << "written without a temporary";
    } catch (const IoError& e) {
        EXPECT_EQ(e.unit, 14);
        EXPECT_EQ(e.file, grid);
        EXPECT_NE(e.what_.find("cannot be written without risk to an earlier file of that name"), std::string::npos)
            << e.what_;
    }
    closeAll(f.io);
    EXPECT_EQ(test::readFile(grid), "an earlier grid\n");
}

TEST(Units, ALineWithoutEndBeyondOneMebibyteIsARunTimeErrorOfItsUnit) {
    const std::size_t mib = 1u << 20;
    for (const int unit : {1, 2, 3}) {
        SCOPED_TRACE(unit);
        test::TestIo t;
        t.input(unit, "first\n" + std::string(mib, 'x') + "\n" + std::string(mib + 1, 'y'));
        InputUnit& u = inputUnit(t.io, unit);
        std::string_view line;
        ASSERT_TRUE(nextLine(u, line));
        ASSERT_TRUE(nextLine(u, line));
        EXPECT_EQ(line.size(), mib);   // as long as a line may be
        try {
            nextLine(u, line);
            ADD_FAILURE() << "a line of more than 1 MiB was taken";
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, unit);
            EXPECT_EQ(e.file, u.path);
            EXPECT_EQ(e.what_, "line 3 is longer than 1 MiB (1048576 bytes) without a line end: not a text file "
                               "of the program");
        }
    }
    // A device that never ends a line.
    test::TestIo z("", {{"FORT1", "/dev/zero"}});
    std::string_view line;
    EXPECT_THROW(nextLine(inputUnit(z.io, 1), line), IoError);
}

TEST(Units, NotEnoughMemoryNamesTheUnitAndFileOrWhatTheRunWasDoing) {
    test::TestIo t;
    t.input(3, "1 2 3\n");
    const std::string path = inputUnit(t.io, 3).path;
    mirrorStep("reading", 3);
    EXPECT_EQ(describe(outOfMemory(t.io)),
              "lithfill2023: run-time error on unit 3 (file \"" + path + "\"): not enough memory");
    mirrorStep("verifying the grid");
    EXPECT_EQ(describe(outOfMemory(t.io)), "lithfill2023: run-time error: not enough memory while verifying the grid");
    mirrorStep(nullptr);
}

TEST(Units, FailedOpensAndWritesNameUnitAndFile) {
    test::TestIo t;
    t.io.env.fortVars["FORT2"] = t.dir.file("missing.feg");
    t.io.env.fortVars["FORT3"] = t.dir.path.string();
    t.io.env.fortVars["FORT13"] = t.dir.file("no/such/dir/log.txt");
    t.io.env.fortVars["FORT14"] = "/dev/full";
    for (int unit : {2, 3}) {
        try {
            inputUnit(t.io, unit);
            ADD_FAILURE();
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, unit);
            EXPECT_NE(describe(e).find(e.file), std::string::npos);
            // A missing file carries the system's error number (for the Python
            // module's FileNotFoundError); a folder opens, and is refused after.
            EXPECT_EQ(e.errnum, unit == 2 ? ENOENT : 0);
        }
    }
    EXPECT_THROW(writeRecord(t.io, 13, " x"), IoError);
    writeAtomically(t.io, 14);   // a device is written in place
    EXPECT_THROW(writeRecord(t.io, 14, " x"), IoError);
}

} // namespace
} // namespace lf
