#include "datasets/mapped_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/run_errors.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/text_read_threads.h"
#include "support/test_io.h"

namespace lf {
namespace {

// A text file that the mapping takes (some MiB of digits and line ends).
std::string bigText(std::size_t bytes) {
    std::string t;
    t.reserve(bytes + 16);
    while (t.size() < bytes) t += "1234.5 -678 90\n";
    return t;
}

// A file cut short after it was mapped: every byte past its new end reads as
// 0, on any thread, instead of ending the process, and the mapping says the
// file changed. A file left alone does not.
TEST(MappedText, AFileCutShortUnderItsMappingReadsAsZerosAndIsChanged) {
    test::TempDir dir;
    const std::string path = dir.write("cut.grd", bigText(text::mapAtLeast + (1u << 20)));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        text::MappedText untouched;
        ASSERT_TRUE(untouched.map(fd, 0));
        EXPECT_FALSE(untouched.changed());
    }
    text::MappedText m;
    ASSERT_TRUE(m.map(fd, 100));
    EXPECT_EQ(m.data()[m.textOffset()], bigText(200)[100]);
    constexpr std::size_t kept = 8192;
    ASSERT_EQ(::truncate(path.c_str(), kept), 0);

    std::vector<std::size_t> nonZeroPast(4, 0);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (std::size_t i = kept + t; i < m.length(); i += 4) nonZeroPast[t] += m.data()[i] != 0;
        });
    for (auto& r : readers) r.join();
    for (const std::size_t n : nonZeroPast) EXPECT_EQ(n, 0u);
    EXPECT_TRUE(m.changed());
    ::close(fd);
}

// A mapping's guard ends before its pages go: at the moment of the unmap no
// address of the mapping counts as guarded, so that whatever is mapped there
// next is never given the guard's page of zeros.
std::atomic<int> unmapsSeen{0}, unmapsGuarded{0};
int unmapAndLook(void* at, std::size_t length) {
    ++unmapsSeen;
    const auto* p = static_cast<const char*>(at);
    if (text::guardedAt(p) || text::guardedAt(p + length - 1)) ++unmapsGuarded;
    return ::munmap(at, length);
}

TEST(MappedText, AMappingIsNoLongerGuardedWhenItsPagesAreUnmapped) {
    test::TempDir dir;
    const std::string path = dir.write("kept.grd", bigText(text::mapAtLeast + 4096));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    text::setUnmapCall(unmapAndLook);
    {
        text::MappedText m;
        ASSERT_TRUE(m.map(fd, 0));
        EXPECT_TRUE(text::guardedAt(m.data()));
        EXPECT_TRUE(text::guardedAt(m.data() + m.length() - 1));
    }
    text::setUnmapCall(nullptr);
    ::close(fd);
    EXPECT_EQ(unmapsSeen.load(), 1);
    EXPECT_EQ(unmapsGuarded.load(), 0);
}

// The whole dataset read: a file cut short while its values are read is a
// run-time error naming the unit and the file that says the file changed.
TEST(MappedText, ADatasetCutShortWhileItIsReadIsRefused) {
    test::TestIo t;
    const std::string text = "0 1 1999\n0 1 1999\n" + bigText(40u << 20);
    t.input(3, text);
    const std::string file = t.io.env.fortVars["FORT3"];
    setBulkReadThreads(1);   // a read long enough to be cut short in the middle

    // Cut the file short as soon as the read has mapped it.
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        while (!done.load()) {
            std::ifstream maps("/proc/self/maps");
            std::string line;
            bool mapped = false;
            while (std::getline(maps, line)) mapped = mapped || line.find(file) != std::string::npos;
            if (mapped) {
                ::truncate(file.c_str(), 4096);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string message;
    try {
        readDataGrid(t.io, 3);
    } catch (const IoError& e) {
        message = describe(e);
    }
    done = true;
    cutter.join();
    setBulkReadThreads(0);
    EXPECT_NE(message.find("unit 3"), std::string::npos) << message;
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_NE(message.find("the file changed while it was read"), std::string::npos) << message;
}

} // namespace
} // namespace lf
