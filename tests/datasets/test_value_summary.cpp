#include "datasets/value_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lf {
namespace {

// A NaN stands for a missing value.
ValueSummary summaryOf(const std::vector<double>& v, std::size_t from, std::size_t to, const ValueCuts& cuts) {
    ValueSummary s(cuts);
    for (std::size_t k = from; k < to; ++k) {
        if (std::isnan(v[k]))
            s.addMissing();
        else
            s.add(v[k]);
    }
    return s;
}

void expectSame(const ValueSummary& a, const ValueSummary& b) {
    EXPECT_EQ(a.present, b.present);
    EXPECT_EQ(a.missing, b.missing);
    // The same double: 0 and -0 told apart.
    EXPECT_EQ(std::signbit(a.min), std::signbit(b.min));
    EXPECT_EQ(std::signbit(a.max), std::signbit(b.max));
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(a.max, b.max);
    EXPECT_EQ(a.belowLow, b.belowLow);
    EXPECT_EQ(a.belowHigh, b.belowHigh);
    EXPECT_EQ(a.aboveTop, b.aboveTop);
}

// The parts of a read, merged in their order, give what one pass over all the
// values gives, wherever the parts are cut (empty parts included).
TEST(ValueSummary, PartsMergedInOrderGiveOnePass) {
    const double nan = std::nan("");
    const ValueCuts cuts{0.0, 200.0, 1.0};
    const std::vector<std::vector<double>> cases = {
        {0.0, -0.0, 5, -0.0, 0.0},                    // equal extremes of both signs: the first is kept
        {-0.0, 0.0, -0.0},
        {nan, 250, 0.5, nan, -3, 1.0, 199.9, 1e300},  // missing values among them
        {nan, nan},
        {},
    };
    for (const auto& v : cases) {
        const ValueSummary whole = summaryOf(v, 0, v.size(), cuts);
        for (std::size_t a = 0; a <= v.size(); ++a)
            for (std::size_t b = a; b <= v.size(); ++b) {
                ValueSummary s = summaryOf(v, 0, a, cuts);
                s.merge(summaryOf(v, a, b, cuts));
                s.merge(summaryOf(v, b, v.size(), cuts));
                SCOPED_TRACE(testing::Message() << "cut at " << a << " and " << b << " of " << v.size());
                expectSame(s, whole);
            }
    }
}

TEST(ValueSummary, CountsOfTheCutsAndRepeatedValues) {
    ValueSummary s(ValueCuts{0.0, 200.0, 1.0});
    s.add(-1.0, 3);    // below 0 and below 200
    s.add(1.0, 2);     // on the top cut: not above it
    s.add(500.0);      // above the top cut
    s.add(7.0, 0);     // nothing
    EXPECT_EQ(s.present, 6u);
    EXPECT_EQ(s.belowLow, 3u);
    EXPECT_EQ(s.belowHigh, 5u);
    EXPECT_EQ(s.aboveTop, 1u);
    EXPECT_EQ(s.min, -1.0);
    EXPECT_EQ(s.max, 500.0);

    // Cuts left at their defaults count nothing, even for the extremes.
    ValueSummary none;
    none.add(-1.7976931348623157e308);
    none.add(1.7976931348623157e308);
    EXPECT_EQ(none.belowLow + none.belowHigh + none.aboveTop, 0u);
}

} // namespace
} // namespace lf
