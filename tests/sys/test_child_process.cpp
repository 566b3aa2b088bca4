/*
 * Starts real programs through runChild, mostly small sh scripts, and compares the ChildEnd it
 * returns and the files the child wrote with what the script was written to do. A test fills a
 * ChildRun, often with shell(), then adds its folder, files or limits before the run, and reads
 * the output back after it. Failed starts, signals, file-size and time limits and runs from
 * several threads are covered in the same way, while the last test calls findOnPath directly. The
 * code relies on Linux: it reads /proc/self/fd and opens a pidfd.
 */
#include "sys/child_process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_io.h"

namespace lf::sys {
namespace {

namespace fs = std::filesystem;

// A shell script run with sh -c; the arguments after it are $1, $2, ...
ChildRun shell(const std::string& script, std::vector<std::string> args = {}) {
    ChildRun r;
    r.program = "/bin/sh";
    // The last "sh" becomes $0 of the script, so the caller's arguments start at $1. Without it
    // the first argument would be taken as $0 and be missing from "$@".
    r.args = {"sh", "-c", script, "sh"};
    r.args.insert(r.args.end(), args.begin(), args.end());
    // A script that needs another variable must have it appended to this list, as the first test
    // does with GREETING.
    r.environment = {"PATH=/usr/bin:/bin"};
    return r;
}

// The count includes the descriptor the directory iterator itself holds while it runs. That one is
// there on both calls, so two counts can be compared although neither is exact.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(ChildProcess, ArgumentsEnvironmentFolderAndStreamsReachTheChildAsGiven) {
    test::TempDir dir;
    // printf repeats its format for every argument, so the four arguments give four bracketed
    // groups, the empty one as []. Had the arguments passed through a second round of shell
    // expansion, $HOME and * would come out changed.
    ChildRun r = shell("printf '[%s]' \"$@\"; printf '%s|' \"$(pwd -P)\" \"$GREETING\" \"$(cat)\"; "
                       "echo to-stderr >&2; exit 7",
                       {"two words", "'quoted' $HOME", "", "*"});
    r.environment.push_back("GREETING=hello there");
    r.workDir = dir.path.string();
    r.stdinFile = dir.write("in.txt", "from the keyboard");
    r.stdoutFile = dir.file("out.txt");
    r.stderrFile = dir.file("err.txt");
    // Taken after the input file is written and directly before the run, so a difference can come
    // from runChild alone.
    const std::size_t before = openDescriptors();
    const ChildEnd e = runChild(r);
    EXPECT_EQ(openDescriptors(), before) << "a descriptor of the run stayed open";
    EXPECT_EQ(e.how, ChildEnd::How::Exited);
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.describe(), "exit status 7");
    EXPECT_FALSE(e.succeeded());
    // pwd -P prints the folder with symbolic links resolved, hence canonical() here: a temporary
    // folder reached through a link would otherwise not match.
    EXPECT_EQ(test::readFile(r.stdoutFile), "[two words]['quoted' $HOME][][*]" + fs::canonical(dir.path).string() +
                                                "|hello there|from the keyboard|");
    EXPECT_EQ(test::readFile(r.stderrFile), "to-stderr\n");
    EXPECT_GT(e.maxRssBytes, 0);
}

TEST(ChildProcess, TheEnvironmentIsExactlyTheOneGiven) {
    test::TempDir dir;
    // env without operands prints the variables it received, one to a line. A shell would not
    // serve here, because it may add variables of its own such as PWD.
    ChildRun r;
    r.program = "/usr/bin/env";
    r.environment = {"ONLY=this", "AND=that"};
    r.stdoutFile = dir.file("out.txt");
    ASSERT_TRUE(runChild(r).succeeded());
    EXPECT_EQ(test::readFile(r.stdoutFile), "ONLY=this\nAND=that\n");
}

TEST(ChildProcess, OutputFilesAreMadeAfreshAndAClosedKeyboardReadsNothing) {
    test::TempDir dir;
    ChildRun r = shell("if read line; then echo read; else echo closed; fi");
    // The old text has 27 bytes and "closed\n" has 7, so a file opened without being emptied would
    // keep a tail of the old text. The second run checks the same with the 5 bytes of "read\n".
    r.stdoutFile = dir.write("out.txt", "an earlier and longer text\n");
    r.stdinFile = dir.write("in.txt", "a line\n");
    // Both stdinFile and closeStdin are set: the closed input wins, and the file is read once the
    // flag is off again.
    r.closeStdin = true;
    ASSERT_TRUE(runChild(r).succeeded());
    EXPECT_EQ(test::readFile(r.stdoutFile), "closed\n");
    r.closeStdin = false;
    ASSERT_TRUE(runChild(r).succeeded());
    EXPECT_EQ(test::readFile(r.stdoutFile), "read\n");
}

TEST(ChildProcess, ANameWithoutSlashIsLookedForOnThePath) {
    test::TempDir dir;
    ChildRun r;
    r.program = "sh";
    r.args = {"sh", "-c", "echo found"};
    r.stdoutFile = dir.file("out.txt");
    ASSERT_TRUE(runChild(r).succeeded());
    EXPECT_EQ(test::readFile(r.stdoutFile), "found\n");
}

TEST(ChildProcess, WhatCannotBeStartedSaysWhichStepFailedOnWhat) {
    test::TempDir dir;
    const std::string missing = dir.file("missing");
    const std::string notExecutable = dir.write("plain.txt", "echo no\n");
    struct Case {
        const char* name;
        ChildRun run;
        std::string step, object;
        int error;
    };
    std::vector<Case> cases;
    cases.push_back({"no such program", {}, "execute", missing, ENOENT});
    cases.back().run.program = missing;
    // The file exists but has no execute permission, so the error is EACCES and not ENOENT.
    cases.push_back({"not executable", {}, "execute", notExecutable, EACCES});
    cases.back().run.program = notExecutable;
    // The object is a phrase here and not a path, because describe() joins the parts into "cannot
    // find lf-no-such-program-here on the search path: " and the error text.
    cases.push_back({"not on the path", {}, "find", "lf-no-such-program-here on the search path", ENOENT});
    cases.back().run.program = "lf-no-such-program-here";
    cases.push_back({"no working folder", shell("true"), "enter the folder", missing, ENOENT});
    cases.back().run.workDir = missing;
    // An absent output file would simply be made; it is the absent folder above it that makes the
    // open fail.
    cases.push_back({"no folder for the output", shell("true"), "open", missing + "/out.txt", ENOENT});
    cases.back().run.stdoutFile = missing + "/out.txt";
    cases.push_back({"no keyboard file", shell("true"), "open", missing, ENOENT});
    cases.back().run.stdinFile = missing;
    for (const Case& c : cases) {
        const ChildEnd e = runChild(c.run);
        EXPECT_EQ(e.how, ChildEnd::How::NotStarted) << c.name;
        EXPECT_EQ(e.failedStep, c.step) << c.name;
        EXPECT_EQ(e.failedObject, c.object) << c.name;
        EXPECT_EQ(e.error, c.error) << c.name;
        EXPECT_EQ(e.describe(), "cannot " + c.step + " " + c.object + ": " + std::strerror(c.error)) << c.name;
    }
}

TEST(ChildProcess, ASignalEndsTheChildAndIsReported) {
    // $$ is the shell's own process number, so the direct child of runChild dies of the signal and
    // no shell is left to turn it into an exit status.
    const ChildEnd e = runChild(shell("kill -TERM $$"));
    EXPECT_EQ(e.how, ChildEnd::How::Signalled);
    EXPECT_EQ(e.code, SIGTERM);
    EXPECT_EQ(e.describe(), "signal 15");
}

// The child starts with SIGXFSZ at its default action even when the caller
// ignores it, so that a file-size limit ends it as it would under a shell.
TEST(ChildProcess, TheFileSizeLimitEndsTheChildWithSigxfszWhateverTheCallerDoes) {
    test::TempDir dir;
    ChildRun r = shell("head -c 100000 /dev/zero > \"$1\"", {dir.file("big")});
    r.fileSizeLimit = 4096;
    r.stderrFile = "/dev/null";   // the shell's note of the signal
    // An ignored signal stays ignored across exec, which is how the caller's setting could reach
    // the child. head would then see its write fail and exit with an ordinary status instead of
    // dying. The saved action is put back before the checks, since it belongs to the whole test
    // process.
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved);
    const ChildEnd e = runChild(r);
    ::sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_EQ(e.how, ChildEnd::How::Exited) << e.describe();   // the shell reports its child's signal
    EXPECT_EQ(e.code, 128 + SIGXFSZ);
    // The write that crosses the limit is cut short at 4096 bytes, and the next one raises the
    // signal, so the file ends exactly at the limit.
    EXPECT_EQ(fs::file_size(dir.file("big")), 4096u);
}

// At the time limit the whole process group is killed: the child and what it
// started. The grandchild's end is awaited on a descriptor of it, with no
// limit but the test's own.
TEST(ChildProcess, AtTheTimeLimitTheChildAndItsChildrenAreKilled) {
    test::TempDir dir;
    const std::string pidFile = dir.file("pid");
    // $! is the process number of the sleep. The wait keeps the shell alive for the 300 seconds,
    // so the run can end early only by its limit of 3 seconds.
    ChildRun r = shell("sleep 300 & echo $! > \"$1\"; wait", {pidFile});
    r.timeLimit = std::chrono::seconds(3);   // room for a loaded machine to start the script
    const ChildEnd e = runChild(r);
    EXPECT_EQ(e.how, ChildEnd::How::TimedOut);
    EXPECT_EQ(e.describe(), "no end within the time limit");
    const std::string pidText = test::readFile(pidFile);
    // std::stoi throws on an empty text, so the test has to stop here if the number was never
    // written.
    ASSERT_FALSE(pidText.empty()) << "the script did not start its child within the limit";
    const int grandchild = std::stoi(pidText);
    // The grandchild is not a child of this process and cannot be waited for with waitpid. A pidfd
    // becomes readable when its process ends, which poll can await.
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
    if (watch >= 0) {   // already gone when it cannot be opened
        pollfd p{watch, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 60000), 1) << "the grandchild " << grandchild << " outlived the limit";
        ::close(watch);
    }
}

TEST(ChildProcess, AChildThatEndsWithinItsLimitIsReportedAsEnded) {
    ChildRun r = shell("exit 4");
    r.timeLimit = std::chrono::seconds(120);
    const ChildEnd e = runChild(r);
    EXPECT_EQ(e.how, ChildEnd::How::Exited);
    EXPECT_EQ(e.code, 4);
}

TEST(ChildProcess, RunsFromManyThreadsAtOnceKeepTheirOwnStreams) {
    test::TempDir dir;
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread writes its own element
    // without a lock. No exit status is -1, so an element left unwritten would show.
    std::vector<int> codes(12, -1);
    for (int k = 0; k < 12; ++k)
        threads.emplace_back([&, k] {
            // The number goes both to the output and into the exit status, so a mix-up between
            // runs shows in either.
            ChildRun r = shell("echo \"$1\"; exit \"$1\"", {std::to_string(k)});
            r.stdoutFile = dir.file("out" + std::to_string(k));
            codes[static_cast<std::size_t>(k)] = runChild(r).code;
        });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(codes[static_cast<std::size_t>(k)], k);
        EXPECT_EQ(test::readFile(dir.file("out" + std::to_string(k))), std::to_string(k) + "\n");
    }
}

TEST(FindOnPath, TakesTheFirstExecutableFileOfThePath) {
    test::TempDir dir;
    for (const char* d : {"a", "b", "c"}) fs::create_directory(dir.path / d);
    dir.write("a/tool", "not executable");
    const std::string tool = dir.write("b/tool", "#!/bin/sh\n");
    fs::permissions(tool, fs::perms::owner_all);
    // Folders normally carry execute bits too, so a test of permission alone would take this one
    // for the program.
    fs::create_directory(dir.path / "c" / "tool");   // a folder of that name
    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    struct Case {
        std::string path, found;
    };
    for (const Case& k : std::vector<Case>{{a + ":" + b, tool},
                                           {c + ":" + b, tool},
                                           {c, ""},
                                           {"", ""},
                                           {b, tool}}) {
        EXPECT_EQ(findOnPath("tool", k.path), k.found) << k.path;
    }
    // An empty entry is the working folder; the name found is made absolute.
    const fs::path here = fs::current_path();
    fs::current_path(b);
    // The two leading colons make two empty entries ahead of c, and the working folder is b at
    // this moment, so b/tool is found. The working folder belongs to the whole process and is put
    // back before the checks.
    const std::string found = findOnPath("tool", "::" + c);
    fs::current_path(here);
    EXPECT_EQ(fs::canonical(found), fs::canonical(tool));
    EXPECT_EQ(found[0], '/');
}

} // namespace
} // namespace lf::sys
