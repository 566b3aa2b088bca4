// A long read stops when the query of the thread that called it says so, in
// every reader that loops over a file (chunks, rows, runs of a row, pieces of
// a text), and reads on when it does not; the readers' own workers never ask.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/grid_cell.h"
#include "datasets/netcdf_reader.h"
#include "datasets/dataset_dispatch.h"
#include "datasets/text_read_threads.h"
#include "lib/netcdf_writer.h"
#include "support/test_io.h"
#include "sys/stop_request.h"
#include "support/test_lattice.h"

namespace lf {
namespace {

struct Asked {
    bool stop = false;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> times{0};
    std::atomic<bool> elsewhere{false};
};

bool query(void* context) {
    auto* a = static_cast<Asked*>(context);
    ++a->times;
    if (std::this_thread::get_id() != a->caller) a->elsewhere = true;
    return a->stop;
}

tools::NetcdfFile fileOf(std::vector<std::size_t> chunks) {
    tools::NetcdfFile f;
    f.chunks = std::move(chunks);
    f.deflate = f.chunks.empty() ? 0 : 1;
    f.axes = {{"lat", test::steps(-90, 1, 181), "degrees_north"}, {"lon", test::steps(-180, 1, 361), "degrees_east"}};
    tools::NetcdfVariable z;
    z.dims = {"lat", "lon"};
    for (int k = 0; k < 181 * 361; ++k) z.values.push_back(k % 977);
    f.variables = {z};
    return f;
}

std::string textDataset() {
    // 720 x 359 values, about 1 MB: enough for the text reader's pieces on threads.
    std::string s = "0 0.5 359.5\n-89.5 0.5 89.5\n";
    for (int r = 0; r < 359; ++r) {
        for (int c = 0; c < 720; ++c) s += std::to_string((r * 7 + c) % 1000) + (c + 1 < 720 ? " " : "\n");
    }
    return s;
}

TEST(StopRequest, EveryReaderStopsWhenItsCallerSaysSoAndReadsOnWhenNot) {
    test::TempDir dir;
    const std::string chunked = dir.file("chunked.nc"), contiguous = dir.file("contiguous.nc");
    tools::writeNetcdfFile(chunked, fileOf({16, 16}));
    tools::writeNetcdfFile(contiguous, fileOf({}));
    const std::string text = dir.write("z.grd", textDataset());
    std::vector<SamplePoint> points;
    for (int k = 0; k < 400; ++k) points.push_back({-179.0 + 0.89 * k, -89.0 + 0.44 * k});
    setBulkReadThreads(4);
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"chunked, whole", [&] { readNetcdfDataGrid(3, chunked, ""); }},
        {"chunked, in part", [&] { readNetcdfDataGrid(3, chunked, "", &points); }},
        {"contiguous, whole", [&] { readNetcdfDataGrid(3, contiguous, ""); }},
        {"contiguous, in part", [&] { readNetcdfDataGrid(3, contiguous, "", &points); }},
        {"text on threads", [&] {
             test::TestIo t({}, {{"FORT3", text}});
             ValueSummary values;
             readDataset(t.io, 3, values);
         }},
    };
    for (const auto& [what, read] : reads) {
        SCOPED_TRACE(what);
        Asked go;
        {
            const sys::StopQueryScope asking(&query, &go, std::chrono::nanoseconds(0));
            EXPECT_NO_THROW(read());
        }
        EXPECT_GT(go.times.load(), 0);
        EXPECT_FALSE(go.elsewhere.load());
        Asked stop;
        stop.stop = true;
        {
            const sys::StopQueryScope asking(&query, &stop, std::chrono::nanoseconds(0));
            EXPECT_THROW(read(), sys::StopRequested);
        }
        EXPECT_FALSE(stop.elsewhere.load());
        // Without a query, as in the program, nothing asks.
        EXPECT_NO_THROW(read());
    }
    setBulkReadThreads(0);
}

TEST(StopRequest, TheQueryIsAskedOncePerIntervalAndOnlyInItsScope) {
    Asked a;
    EXPECT_FALSE(sys::stopWanted());
    {
        const sys::StopQueryScope asking(&query, &a, std::chrono::hours(1));
        EXPECT_FALSE(sys::stopWanted());   // not yet an interval since the scope began
        EXPECT_EQ(a.times.load(), 0);
    }
    {
        const sys::StopQueryScope asking(&query, &a, std::chrono::nanoseconds(0));
        a.stop = true;
        EXPECT_TRUE(sys::stopWanted());
        a.stop = false;
        EXPECT_TRUE(sys::stopWanted());   // once said, said until the scope ends
        EXPECT_EQ(a.times.load(), 1);
    }
    EXPECT_FALSE(sys::stopWanted());
    EXPECT_NO_THROW(sys::stopPoint());
}

} // namespace
} // namespace lf
