// The summary of a run of 16-bit values, gathered by raw thresholds, equals
// the one of adding each value in turn, over unpackings and cuts that part
// the values anywhere (at a value, between two, beyond them all).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "datasets/ordered_summary.h"

namespace lf::netcdf {
namespace {

TEST(OrderedSummary, SixteenBitRunsEqualValueByValue) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double scale, offset;
    } unpackings[] = {{1, 0}, {0.5, 3}, {1e-3, -7.25}, {1e-20, 1}, {3.7, -1e4}, {-2, 5}};
    const ValueCuts cuts[] = {{-inf, -inf, inf}, {0, 500, 1500}, {-3.5, 3, 7}, {-1e9, 1e9, -1e9}};
    std::mt19937 rng(11);
    for (const auto& p : unpackings)
        for (const ValueCuts& c : cuts)
            for (const bool narrow : {false, true}) {
                DataGrid g;
                g.unpack16 = {p.scale, p.offset, true, -32768};
                const std::size_t n = 1000;
                g.values = zeroedDataValues(ValueType::Int16, n);
                std::uniform_int_distribution<int> all(-32768, 32767), few(-8, 8);
                for (std::size_t q = 0; q < n; ++q)
                    g.values.int16()[q] = static_cast<std::int16_t>(narrow ? few(rng) : all(rng));
                g.values.int16()[17] = -32768;   // missing, among eight at a time
                g.values.int16()[998] = -32768;  // and among the last few
                OrderedSummary fast, slow;
                fast.s = slow.s = ValueSummary(c);
                fast.addRun(g, 0, 403, 100);
                fast.addRun(g, 403, 597, 503);
                for (std::size_t q = 0; q < n; ++q) {
                    if (g.missingAt(q))
                        slow.s.addMissing();
                    else
                        slow.add(g.valueAt(q), 100 + q);
                }
                SCOPED_TRACE(testing::Message() << "scale " << p.scale << ", offset " << p.offset << ", cuts "
                                                << c.lowCut << " " << c.highCut << " " << c.topCut);
                EXPECT_EQ(fast.s.present, slow.s.present);
                EXPECT_EQ(fast.s.missing, slow.s.missing);
                EXPECT_EQ(fast.s.belowLow, slow.s.belowLow);
                EXPECT_EQ(fast.s.belowHigh, slow.s.belowHigh);
                EXPECT_EQ(fast.s.aboveTop, slow.s.aboveTop);
                EXPECT_EQ(std::memcmp(&fast.s.min, &slow.s.min, sizeof(double)), 0) << fast.s.min << " " << slow.s.min;
                EXPECT_EQ(std::memcmp(&fast.s.max, &slow.s.max, sizeof(double)), 0) << fast.s.max << " " << slow.s.max;
            }
}

} // namespace
} // namespace lf::netcdf
