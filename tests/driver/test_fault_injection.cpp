// Whole runs of the built program in surroundings that fail: an output on a
// full device or where no file can be made, a log in a missing directory, an
// input that is a directory or cannot be read, a keyboard that ends or is
// closed. Each run must end with a report that names the unit and the file and
// a non-zero status, leave no half-written output grid, and keep an earlier
// file of that name as it was.
// Labels: e2e
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/faulted_patch.h"
#include "support/locked_folder.h"
#include "support/test_io.h"
#include "sys/atomic_file.h"

namespace lf::test {
namespace {

namespace fs = std::filesystem;

const std::string fourEnters = "\n\n\n\n";
const std::string earlier = "an earlier grid of the same name\n";

// The run ended with the run-time error report for the unit and file, and
// nothing that a sanitizer says.
void expectReport(const ExeResult& r, int unit, const std::string& file, const std::string& why = "") {
    EXPECT_EQ(r.status, 2) << r.err;
    std::string head = "lithfill2023: run-time error on unit " + std::to_string(unit);
    if (!file.empty()) head += " (file \"" + file + "\")";
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
}

// No new file under the output's name, the earlier one as it was, and no
// temporary left beside it.
void expectOutputUntouched(const std::string& output, const std::string& before) {
    if (before.empty()) {
        EXPECT_FALSE(fs::exists(output)) << output;
    } else {
        EXPECT_EQ(readFile(output), before) << output;
    }
    const fs::path p(output);
    for (const auto& e : fs::directory_iterator(p.parent_path()))
        EXPECT_NE(e.path().filename().string().rfind(sys::temporaryPrefix, 0), 0u) << "a temporary is left: " << e.path();
}

std::vector<std::string> withArg(std::vector<std::string> a, std::size_t i, const std::string& v) {
    a.at(i) = v;
    return a;
}

TEST(FaultInjection, TheWholeRunWorksInTheseSurroundings) {
    FaultedPatchRun w;
    const ExeResult r = runExe(w.args(), {}, fourEnters);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(readFile(w.output).find("(nFl =  NUMBER OF CURVILINEAR FAULT ELEMENTS)"), std::string::npos);
}

TEST(FaultInjection, OutputGridThatCannotBeWritten) {
    FaultedPatchRun w;
    const std::string aFile = w.dir.write("plain-file", "not a directory\n");
    struct Case {
        std::string path, why;
    };
    const Case cases[] = {
        {"/dev/full", "No space left on device"},
        {aFile + "/filled.feg", "Not a directory"},
        {w.dir.file("no-such-directory/filled.feg"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ExeResult r = runExe(withArg(w.args(), 8, c.path), {}, fourEnters);
        expectReport(r, 14, c.path, c.why);
        EXPECT_EQ(readFile(aFile), "not a directory\n");
        // The log was complete before the grid was written, and stays so.
        EXPECT_NE(readFile(w.log).find("Table of results"), std::string::npos);
    }
}

// A directory where no file can be made. Its permissions do not stop root, so
// the directory is made immutable; without chattr the case is skipped.
TEST(FaultInjection, OutputGridInADirectoryThatTakesNoNewFile) {
    FaultedPatchRun w;
    const std::string locked = w.dir.file("locked");
    fs::create_directory(locked);
    const LockedFolder lock(locked);
    if (lock.path.empty()) GTEST_SKIP() << "no folder can be locked against new files here";
    const std::string output = locked + "/filled.feg";
    const ExeResult r = runExe(withArg(w.args(), 8, output), {}, fourEnters);
    expectReport(r, 14, output, "cannot be written without risk to an earlier file of that name: no temporary file "
                                "can be made beside it");
    EXPECT_TRUE(fs::is_empty(locked));
}

// A write that fails part of the way through the grid (here at a limit on the
// file size, with the signal of that limit left at its default) removes the
// partial file and keeps the earlier grid of that name.
TEST(FaultInjection, OutputGridCutShortByAFileSizeLimitKeepsTheEarlierGrid) {
    FaultedPatchRun w;
    w.dir.write("filled.feg", earlier);
    RunSetup s;
    s.keyboard = fourEnters;
    s.fileSizeLimit = 2048;   // the grid is about 3 kB; the log and the screen go to a device
    s.screen = "/dev/null";
    const ExeResult r = runExe(withArg(withArg(w.args(), 0, "/dev/null"), 8, w.output), s);
    expectReport(r, 14, w.output, "File too large");
    expectOutputUntouched(w.output, earlier);
}

TEST(FaultInjection, LogOrConsoleThatCannotBeWritten) {
    FaultedPatchRun w;
    w.dir.write("filled.feg", earlier);
    const std::string missing = w.dir.file("no-such-directory/run.log");
    {
        const ExeResult r = runExe(withArg(w.args(), 0, missing), {}, fourEnters);
        expectReport(r, 13, missing, "No such file or directory");
        EXPECT_FALSE(fs::exists(fs::path(missing).parent_path()));
    }
    {
        const ExeResult r = runExe(withArg(w.args(), 0, "/dev/full"), {}, fourEnters);
        expectReport(r, 13, "/dev/full", "No space left on device");
    }
    {
        const ExeResult r = runExe(w.args(), {{"FORT6", "/dev/full"}}, fourEnters);
        expectReport(r, 6, "/dev/full", "No space left on device");
    }
    {
        RunSetup s;
        s.keyboard = fourEnters;
        s.screen = "/dev/full";
        const ExeResult r = runExe(w.args(), s);
        expectReport(r, 6, "standard output", "No space left on device");
    }
    expectOutputUntouched(w.output, earlier);
}

// Every input unit in turn names a directory, a missing file, and a file
// whose reading fails. The parameter file has a message of its own for a file
// it cannot read, followed by the fatal stop.
TEST(FaultInjection, InputThatIsADirectoryMissingOrUnreadable) {
    FaultedPatchRun w;
    w.dir.write("filled.feg", earlier);
    const std::string aDirectory = w.dir.file("data");
    const std::string missing = w.dir.file("no-such-file.grd");
    const std::pair<std::size_t, int> inputs[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 7}, {6, 11}, {7, 12}};
    const std::pair<std::string, std::string> files[] = {
        {aDirectory, "it is a directory"},
        {missing, "No such file or directory"},
        {"/proc/self/mem", "cannot"},   // opens, but reading at its start fails
    };
    for (const auto& [arg, unit] : inputs) {
        for (const auto& [file, why] : files) {
            SCOPED_TRACE("unit " + std::to_string(unit) + " on " + file);
            const ExeResult r = runExe(withArg(w.args(), arg, file), {}, fourEnters);
            if (unit == 1) {
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_NE(r.out.find("\nERROR: File not found, or file is empty,\nor file is too short.\n"),
                          std::string::npos)
                    << r.out;
            } else {
                expectReport(r, unit, file, why);
            }
            expectOutputUntouched(w.output, earlier);
        }
    }
}

// Permissions do not stop root from reading, so this case runs only for other
// users.
TEST(FaultInjection, InputWithoutReadPermission) {
    FaultedPatchRun w;
    const std::string locked = w.dir.write("locked.grd", readFile(w.data.elevation));
    ::chmod(locked.c_str(), 0);
    if (::access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "this process can read a file without read permission";
    const ExeResult r = runExe(withArg(w.args(), 3, locked), {}, fourEnters);
    expectReport(r, 3, locked, "Permission denied");
    expectOutputUntouched(w.output, "");
}

// The keyboard ends at each pause in turn, or is closed from the start. At the
// last pause the new grid is already complete and stays.
TEST(FaultInjection, KeyboardEndsOrIsClosedAtAPause) {
    for (int pauses = 0; pauses < 4; ++pauses) {
        SCOPED_TRACE("keyboard ends after " + std::to_string(pauses) + " pauses");
        FaultedPatchRun w;
        const ExeResult r = runExe(w.args(), {}, std::string(static_cast<std::size_t>(pauses), '\n'));
        expectReport(r, 5, "standard input", "end of input");
        if (pauses < 3) {
            expectOutputUntouched(w.output, "");
        } else {
            EXPECT_NE(readFile(w.output).find("(nFl =  NUMBER OF CURVILINEAR FAULT ELEMENTS)"), std::string::npos);
        }
    }
    FaultedPatchRun w;
    RunSetup s;
    s.closeKeyboard = true;
    const ExeResult r = runExe(w.args(), s);
    expectReport(r, 5, "standard input", "end of input");
    expectOutputUntouched(w.output, "");
}

// The keyboard ends where the program asks for a file name: the first `given`
// names come as arguments, the next unit has none. The parameter file meets
// its own message and then the pause of the fatal stop, where the keyboard
// has ended.
TEST(FaultInjection, KeyboardEndsAtAFileNameQuestion) {
    FaultedPatchRun w;
    w.dir.write("filled.feg", earlier);
    const std::pair<std::size_t, int> cases[] = {{0, 13}, {1, 1}, {2, 2}, {3, 3}, {7, 12}, {8, 14}};
    for (const auto& [given, unit] : cases) {
        SCOPED_TRACE("question for unit " + std::to_string(unit));
        auto a = w.args();
        a.resize(given);
        a.push_back("--quiet");
        const ExeResult r = runExe(a, {}, "\n\n\n");
        EXPECT_NE(r.out.find("File name missing or blank - please enter file name\nUNIT " + std::to_string(unit) +
                             "? "),
                  std::string::npos)
            << r.out;
        if (unit == 1) {
            expectReport(r, 5, "standard input", "end of input");
            EXPECT_NE(r.out.find("\nERROR: File not found, or file is empty,\n"), std::string::npos);
        } else {
            expectReport(r, unit, "", "end of input at the keyboard");
        }
        expectOutputUntouched(w.output, earlier);
    }
}

} // namespace
} // namespace lf::test
