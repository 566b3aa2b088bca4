// Replacing a file whole: what each kind of target becomes, what a failure
// leaves, and that a signal handler can remove the temporaries.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/locked_folder.h"
#include "sys/atomic_file.h"
#include "sys/pending_files.h"
#include "sys/read_file.h"
#include "sys/temp_folder.h"
#include "sys/write_all.h"

namespace lf::sys {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) { return readWholeFileOrEmpty(path); }

// ASSERT_TRUE returns from put alone: a failure here is recorded, but the calling test runs on.
void put(const std::string& path, const std::string& text) {
    std::string why;
    ASSERT_TRUE(replaceFile(path, text, why)) << why;
}

// Names in the folder that begin like a temporary.
int temporariesIn(const std::string& dir) {
    int n = 0;
    // rfind from position 0 can match only at the start of the name, so each entry adds 1 or 0.
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind(temporaryPrefix, 0) == 0;
    return n;
}

TEST(AtomicFile, EachKindOfTargetEndsAsItShould) {
    TempFolder d;
    const std::string earlier = d.file("earlier.txt");
    put(earlier, "earlier\n");
    ::chmod(earlier.c_str(), 0640);
    const std::string pointedTo = d.file("pointed-to.txt");
    put(pointedTo, "pointed to\n");
    fs::create_symlink(pointedTo, d.file("link.txt"));
    // The relative target is resolved from the link's own folder, so the file it names, which does
    // not exist yet, must appear in d.
    fs::create_symlink("made-through-link.txt", d.file("dangling.txt"));
    // File systems commonly allow 255 bytes in a name, so a temporary named after this target with
    // more than 5 characters added would not fit.
    const std::string longName = d.file(std::string(250, 'n'));
    put(longName, "a name of 250 characters\n");

    struct Case {
        std::string path;        // written
        std::string readBack;    // where the new text is found
        bool linkStays;          // path is still a symbolic link afterwards
    };
    const Case cases[] = {
        {earlier, earlier, false},
        {d.file("new.txt"), d.file("new.txt"), false},
        {d.file("link.txt"), pointedTo, true},
        {d.file("dangling.txt"), d.file("made-through-link.txt"), true},
        {longName, longName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        // Two of the cases have no file yet; for them the comparison below asks that reading the
        // missing file gives the same after the write as before it.
        const std::string before = contents(c.readBack);
        AtomicFile f;
        std::string why;
        ASSERT_TRUE(openAtomic(f, c.path, why)) << why;
        EXPECT_FALSE(f.inPlace);
        ASSERT_TRUE(writeAtomic(f, "new text\n", why)) << why;
        EXPECT_EQ(contents(c.readBack), before);   // nothing shows before the commit
        ASSERT_TRUE(commitAtomic(f, why)) << why;
        EXPECT_EQ(contents(c.readBack), "new text\n");
        EXPECT_EQ(fs::is_symlink(c.path), c.linkStays);
    }
    EXPECT_EQ(fs::status(earlier).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);   // its mode is kept
    // All five targets lie in this one folder, so a temporary left beside any of them would be
    // counted.
    EXPECT_EQ(temporariesIn(d.path), 0);
}

TEST(AtomicFile, ATargetThatIsNotARegularFileIsWrittenInPlaceAndStaysWhatItWas) {
    TempFolder d;
    const std::string fifo = d.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    AtomicFile f;
    std::string why;
    ASSERT_TRUE(openAtomic(f, fifo, why)) << why;   // does not wait for a reader
    EXPECT_TRUE(f.inPlace);
    std::string got;
    // The reader starts only after the open has returned, so the open cannot have depended on it.
    // It reads to end of file, which comes once no writing end is open, so the join relies on the
    // commit having closed the fifo.
    std::thread reader([&] { readWholeFile(fifo, got); });
    ASSERT_TRUE(writeAtomic(f, "through the fifo\n", why)) << why;
    ASSERT_TRUE(commitAtomic(f, why)) << why;
    reader.join();
    EXPECT_EQ(got, "through the fifo\n");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A rename over the device would leave a regular file in its place; the check after it shows
    // that the device itself was written.
    ASSERT_TRUE(replaceFile("/dev/null", "thrown away\n", why)) << why;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // /dev/full can be opened, but every write to it fails for want of space, so the error must
    // come from writeAtomic and not from openAtomic.
    AtomicFile full;
    ASSERT_TRUE(openAtomic(full, "/dev/full", why));
    EXPECT_FALSE(writeAtomic(full, "x", why));
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;

    EXPECT_FALSE(openAtomic(f, d.path, why));
    EXPECT_EQ(why, "it is a directory");
}

TEST(AtomicFile, WhatIsNotCommittedLeavesTheEarlierFileAndNoTemporary) {
    TempFolder d;
    const std::string p = d.file("kept.txt");
    put(p, "earlier\n");
    {
        // f lives in a block of its own so that its destructor has run before the folder is
        // checked. The count of 1 inside the block shows that the temporary does stand in this
        // folder, which gives the later 0 its meaning.
        AtomicFile f;
        std::string why;
        ASSERT_TRUE(openAtomic(f, p, why)) << why;
        ASSERT_TRUE(writeAtomic(f, "half", why));
        EXPECT_EQ(temporariesIn(d.path), 1);
    }   // dropped without a commit
    EXPECT_EQ(contents(p), "earlier\n");
    EXPECT_EQ(temporariesIn(d.path), 0);
}

// The file itself is open to writing by all (0666) and only its folder is locked, so writing in
// place would be possible. The open must still fail, because a write broken off halfway would lose
// the earlier grid.
TEST(AtomicFile, WithoutATemporaryAnEarlierFileIsNeverTouched) {
    TempFolder d;
    const std::string folder = d.file("locked");
    fs::create_directory(folder);
    const std::string p = folder + "/grid.feg";
    put(p, "an earlier grid\n");
    ::chmod(p.c_str(), 0666);
    // The lock comes after put, which needs to make files in the folder. Being declared after d,
    // it is also destroyed first, so the folder is unlocked before d removes it.
    const test::LockedFolder lock(folder);
    if (lock.path.empty()) GTEST_SKIP() << "no folder can be locked against new files here";
    AtomicFile f;
    std::string why;
    EXPECT_FALSE(openAtomic(f, p, why));
    // Only the start is compared, since the reason in the brackets may differ with the way the
    // folder was locked.
    EXPECT_EQ(why.rfind("no temporary file can be made beside it (", 0), 0u) << why;
    EXPECT_EQ(contents(p), "an earlier grid\n");
}

TEST(AtomicFile, ANameThatCannotBeFollowedToAFileIsLeftAsItIs) {
    TempFolder d;
    // loop-a and loop-b point at each other, so following either never ends; into-the-loop is
    // outside the circle and leads into it.
    fs::create_symlink("loop-b", d.file("loop-a"));
    fs::create_symlink("loop-a", d.file("loop-b"));
    fs::create_symlink("loop-a", d.file("into-the-loop"));
    for (const std::string name : {"loop-a", "into-the-loop"}) {
        SCOPED_TRACE(name);
        AtomicFile f;
        std::string why;
        EXPECT_FALSE(openAtomic(f, d.file(name), why));
        EXPECT_EQ(why, "its name cannot be followed to a file (Too many levels of symbolic links)");
        EXPECT_FALSE(replaceFile(d.file(name), "text\n", why));
    }
    // A rename onto one of these names would have put a regular file in place of the link.
    EXPECT_TRUE(fs::is_symlink(d.file("loop-a")));
    EXPECT_TRUE(fs::is_symlink(d.file("loop-b")));
    EXPECT_EQ(fs::read_symlink(d.file("into-the-loop")), "loop-a");
    EXPECT_EQ(temporariesIn(d.path), 0);
}

// The signal handler of a program that ends on a signal.
void removeAndDie(int sig) {
    // The temporaries go first, as nothing runs after the signal is raised again with its default
    // action. Without that reset the raise would lead back to this handler.
    removePendingFiles();
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

TEST(AtomicFile, ASignalHandlerRemovesThePendingTemporaries) {
    TempFolder d;
    const std::string p = d.file("out.txt");
    put(p, "earlier\n");
    // Runs in the child process of EXPECT_EXIT. Neither a death by signal nor _Exit runs
    // destructors, so only the handler can remove the two temporaries. Status 1 means that an open
    // failed and 2 that the signal did not end the process; KilledBySignal accepts neither.
    const auto child = [&] {
        std::signal(SIGTERM, removeAndDie);
        AtomicFile a, b;
        std::string why;
        if (!openAtomic(a, p, why) || !openAtomic(b, d.file("other.txt"), why)) std::_Exit(1);
        writeAtomic(a, "half", why);
        ::raise(SIGTERM);
        std::_Exit(2);
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGTERM), "");
    // The parent looks at the folder after the child has died; its own d still holds the folder,
    // since the child never destroyed its copy.
    EXPECT_EQ(contents(p), "earlier\n");
    EXPECT_EQ(temporariesIn(d.path), 0);
    EXPECT_FALSE(fs::exists(d.file("other.txt")));
}

} // namespace
} // namespace lf::sys
