// Writing and reading whole files, private folders, telling two names to be
// one file, and the standard descriptors.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "sys/atomic_file.h"
#include "sys/exclusive_output.h"
#include "sys/file_identity.h"
#include "sys/read_file.h"
#include "sys/standard_fds.h"
#include "sys/temp_folder.h"
#include "sys/write_all.h"

namespace lf::sys {
namespace {

namespace fs = std::filesystem;

// An empty body is enough: an ignored signal would not interrupt a write, and the default action
// of SIGUSR1 would end the test.
void onSignal(int) {}

TEST(WriteAll, EveryByteArrivesThroughPartialAndInterruptedWrites) {
    // A handler without SA_RESTART: a write blocked on a full pipe returns early.
    struct sigaction sa {}, old {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // 4 MiB is far more than a pipe normally holds (64 KiB on Linux), so the writer blocks again
    // and again until the reader makes room.
    std::string text(4u << 20, '\0');
    // The letters repeat every 26 bytes and 4096 leaves 14 when divided by 26, so a lost or
    // doubled block of 4096 bytes shifts all the letters after it and cannot go unnoticed.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::atomic<bool> done{false};
    bool ok = false;
    pthread_t writer{};
    std::thread t([&] {
        writer = ::pthread_self();
        ok = writeAll(p[1], text);
        ::close(p[1]);
        done = true;
    });
    std::string got;
    char block[4096];
    for (int n = 0;; ++n) {
        if (n % 64 == 0 && !done && writer != pthread_t{}) ::pthread_kill(writer, SIGUSR1);
        const ssize_t k = ::read(p[0], block, sizeof block);
        if (k < 0 && errno == EINTR) continue;
        // read gives 0 once the pipe is empty and the writer has closed its end. Without that
        // close this loop would wait forever.
        if (k <= 0) break;
        got.append(block, static_cast<std::size_t>(k));
    }
    t.join();
    ::close(p[0]);
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(ok);
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not two texts of 4 MiB.
    EXPECT_TRUE(got == text) << got.size() << " of " << text.size() << " bytes";

    EXPECT_FALSE(writeAll(-1, "x"));
    // errno must still be that of the failed write when writeAll returns, since callers take the
    // reason from it.
    EXPECT_EQ(errno, EBADF);
}

TEST(ReadWholeFile, ReadsFilesPipesAndSaysWhyNot) {
    TempFolder d;
    std::string why;
    const std::string file = d.file("f.txt");
    std::string big(300000, 'x');
    ASSERT_TRUE(replaceFile(file, big, why));
    std::string got;
    EXPECT_TRUE(readWholeFile(file, got));
    EXPECT_EQ(got, big);

    const std::string fifo = d.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a fifo to read waits for a writer, so the two ends need two threads. The thread also
    // writes to why, which is left alone until the join.
    std::thread w([&] { replaceFile(fifo, "from a fifo\n", why); });
    // got still holds the 300000 bytes of the first file, so the check below also shows that the
    // old content is replaced and not added to.
    EXPECT_TRUE(readWholeFile(fifo, got));
    w.join();
    EXPECT_EQ(got, "from a fifo\n");

    EXPECT_FALSE(readWholeFile(d.file("missing"), got));
    EXPECT_EQ(errno, ENOENT);
    // On Linux a folder can be opened for reading, and it is the read that fails with EISDIR.
    EXPECT_FALSE(readWholeFile(d.path, got));
    EXPECT_EQ(errno, EISDIR);
    // This form gives up the reason: a missing file and an empty one look the same to its caller.
    EXPECT_EQ(readWholeFileOrEmpty(d.file("missing")), "");
}

TEST(TempFolder, PrivateAndRemovedWithEverythingInIt) {
    std::string path;
    {
        TempFolder outer;
        // Declared after outer and therefore destroyed before it, so the inner folder is removed
        // while its parent still exists.
        TempFolder d(outer.path, "map-");
        path = d.path;
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(outer.path));
        EXPECT_EQ(fs::path(path).filename().string().rfind("map-", 0), 0u);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        // Nested folders with a file at the bottom: removing the top folder alone would fail,
        // since it is not empty.
        fs::create_directories(d.file("a/b"));
        std::string why;
        ASSERT_TRUE(replaceFile(d.file("a/b/c.txt"), "x", why));
    }
    EXPECT_FALSE(fs::exists(path));
    try {
        // The constructor throws, so no object exists and no destructor runs. The next line is
        // reached only when a missing base went unnoticed.
        TempFolder bad("/no/such/base");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot make a temporary folder in /no/such/base: No such file or directory");
    }
}

TEST(FileIdentity, TwoNamesAreOneFileWhateverTheirSpelling) {
    TempFolder d;
    std::string why;
    const std::string a = d.file("a.txt");
    ASSERT_TRUE(replaceFile(a, "a", why));
    ASSERT_TRUE(replaceFile(d.file("b.txt"), "b", why));
    fs::create_directory(d.file("sub"));
    fs::create_symlink(a, d.file("link-to-a"));
    fs::create_hard_link(a, d.file("hard-a"));
    fs::create_symlink("later.txt", d.file("link-to-later"));
    const std::string cwdRelative = fs::relative(a).string();
    struct Case {
        std::string x, y;
        bool same;
    };
    const Case cases[] = {
        {a, a, true},
        {a, d.file("sub/../a.txt"), true},
        {a, d.file("link-to-a"), true},
        {a, d.file("hard-a"), true},
        {a, cwdRelative, true},
        {a, d.file("b.txt"), false},
        {d.file("later.txt"), d.file("sub/../later.txt"), true},   // neither made yet
        {d.file("later.txt"), d.file("link-to-later"), true},
        {d.file("later.txt"), d.file("other.txt"), false},
        {a, d.file("later.txt"), false},
        {"/dev/null", "/dev/null", false},   // a device is never taken to be one file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + " and " + c.y);
        EXPECT_EQ(sameFile(identifyFile(c.x), identifyFile(c.y)), c.same);
        EXPECT_EQ(sameFile(identifyFile(c.y), identifyFile(c.x)), c.same);
    }
    // A name noted before its file was made is the file made under it.
    const FileIdentity before = identifyFile(d.file("later.txt"));
    ASSERT_TRUE(replaceFile(d.file("later.txt"), "now", why));
    EXPECT_TRUE(sameFile(before, identifyFile(d.file("link-to-later"))));
    // A file replaced whole (a new inode renamed over the name) since it was
    // noted is still its name, however the name is spelled.
    const FileIdentity noted = identifyFile(a);
    ASSERT_TRUE(replaceFile(a, "a, replaced", why));
    EXPECT_TRUE(sameFile(noted, identifyFile(a)));
    EXPECT_TRUE(sameFile(identifyFile(d.file("link-to-a")), noted));
}

TEST(FileIdentity, AnOutputMayBeNeitherAnInputNorAnotherOutput) {
    TempFolder d;
    std::string why;
    ASSERT_TRUE(replaceFile(d.file("in.feg"), "grid", why));
    auto named = [&](int id, bool output, const std::string& name, int mayBe = 0) {
        return NamedFile{id, output, d.file(name), identifyFile(d.file(name)), mayBe};
    };
    RunFiles run;
    noteFile(run, named(1, false, "params"));
    noteFile(run, named(2, false, "in.feg"));
    noteFile(run, named(3, false, "params"));    // two inputs may be one file
    noteFile(run, named(13, true, "run.log"));
    EXPECT_EQ(clashOf(run, named(3, false, "params")), nullptr);
    EXPECT_EQ(clashOf(run, named(13, true, "run.log")), nullptr);   // not held against itself
    struct Case {
        NamedFile f;
        int clashesWith;   // 0: none
    };
    const Case cases[] = {
        {named(14, true, "in.feg"), 2},
        {named(14, true, "in.feg", 2), 0},    // allowed to be the input grid
        {named(14, true, "run.log", 2), 13},  // but not the log
        {named(14, true, "params"), 1},
        {named(14, true, "new.feg"), 0},
        {named(4, false, "run.log"), 13},     // an input named like an output
        {named(99, true, "run.log"), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.f.id) + " " + c.f.path);
        const NamedFile* g = clashOf(run, c.f);
        EXPECT_EQ(g ? g->id : 0, c.clashesWith);
    }
    noteFile(run, named(13, true, "other.log"));   // a second note of a unit replaces the first
    EXPECT_EQ(clashOf(run, named(14, true, "run.log")), nullptr);

    // Outputs made or replaced after they were noted: a report noted when it
    // was an earlier file, then replaced whole, and a log noted before it was
    // made, then reached by a hard link made later.
    ASSERT_TRUE(replaceFile(d.file("r.json"), "an earlier report", why));
    noteFile(run, named(-1, true, "r.json"));
    ASSERT_TRUE(replaceFile(d.file("r.json"), "the placeholder", why));
    ASSERT_TRUE(replaceFile(d.file("other.log"), "the log", why));
    fs::create_hard_link(d.file("other.log"), d.file("other-hard.log"));
    for (const auto& [name, id] : {std::pair{"r.json", -1}, {"other.log", 13}, {"other-hard.log", 13}}) {
        SCOPED_TRACE(name);
        const NamedFile* g = clashOf(run, named(14, true, name));
        EXPECT_EQ(g ? g->id : 0, id);
    }
}

TEST(ExclusiveOutput, AFileIsEmptiedOnlyByTheOneThatHoldsItsLock) {
    TempFolder d;
    std::string why;
    const std::string p = d.file("run.log");
    ASSERT_TRUE(replaceFile(p, "an earlier log\n", why));
    ExclusiveOutput first = openExclusiveOutput(p);
    ASSERT_GE(first.fd, 0) << first.why;
    EXPECT_EQ(readWholeFileOrEmpty(p), "");   // emptied once its lock is held
    ASSERT_TRUE(writeAll(first.fd, "the first writer\n"));
    const ExclusiveOutput second = openExclusiveOutput(p);
    EXPECT_EQ(second.fd, -1);
    EXPECT_TRUE(second.inUse);
    EXPECT_EQ(second.why, "another process holds a lock on it for writing");
    EXPECT_EQ(readWholeFileOrEmpty(p), "the first writer\n");
    ::close(first.fd);
    const ExclusiveOutput third = openExclusiveOutput(p);   // the lock went with the descriptor
    ASSERT_GE(third.fd, 0) << third.why;
    // Devices take no lock: any number of writers.
    const ExclusiveOutput a = openExclusiveOutput("/dev/null"), b = openExclusiveOutput("/dev/null");
    EXPECT_GE(a.fd, 0);
    EXPECT_GE(b.fd, 0);
    for (const int fd : {third.fd, a.fd, b.fd}) ::close(fd);
    const ExclusiveOutput none = openExclusiveOutput(d.file("no/such/folder/run.log"));
    EXPECT_EQ(none.fd, -1);
    EXPECT_FALSE(none.inUse);
    EXPECT_EQ(none.why, "cannot create the file: No such file or directory");
}

TEST(StandardFds, AClosedStandardDescriptorIsTakenByTheNullDevice) {
    // Closes standard descriptors, so it has to run in the separate process that EXPECT_EXIT makes
    // for it and not in the test program itself.
    const auto child = [] {
        ::close(0);
        ::close(2);
        openNullOnClosedStandardFds();
        // open returns the lowest free descriptor, so a result above 2 proves that 0, 1 and 2 were
        // all taken.
        const int fd = ::open(".", O_RDONLY);
        struct stat s0 {}, s2 {}, null {};
        ::stat("/dev/null", &null);
        // st_rdev is the device a node stands for, while st_dev would merely tell which file
        // system holds the node.
        const bool onNull = ::fstat(0, &s0) == 0 && ::fstat(2, &s2) == 0 && s0.st_rdev == null.st_rdev &&
                            s2.st_rdev == null.st_rdev;
        // Ends the process at once, without exit handlers or static destructors. Status 0 also
        // requires that descriptor 1, which was never closed, is still open.
        std::_Exit(fd > 2 && onNull && ::fcntl(1, F_GETFD) != -1 ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace lf::sys
