/*
 * Turns coordinates and values in stored order into a grid running north to south and west to
 * east, and checks the result against grids written out by hand. Each case goes through the same
 * chain: spacingRefusal fills a Spacing for each axis, layoutOf combines the two, placeNodes sets
 * the grid's limits, and a RowArranger reorders the values within the grid's own buffer. The other
 * tests check the words of refusals and how an axis is recognised as longitude or latitude.
 */
#include "datasets/lattice_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lf {
namespace {

// Values stored in any order of rows and columns become a grid from north to
// south and west to east; the whole circle gets its seam column.
struct ArrangeCase {
    const char* what;
    std::vector<double> lat, lon;   // as stored
    std::vector<double> stored;     // rows along lat, row-major
    std::vector<double> grid;       // expected, north to south, west to east
    // The limits expected of the finished grid, so a whole circle ends at 360, the place of its
    // seam column, not at the last stored longitude of 240.
    double lonMin, lonMax, latMin, latMax;
};

class Arrange : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(Arrange, StoredOrderBecomesTheGridsOrder) {
    const ArrangeCase& c = GetParam();
    Spacing lat, lon;
    ASSERT_EQ(spacingRefusal(c.lat, "the latitudes", lat), "");
    ASSERT_EQ(spacingRefusal(c.lon, "the longitudes", lon), "");
    Layout l = layoutOf(lat, lon, c.lat.size(), c.lon.size());
    DataGrid g;
    placeNodes(l, g);
    Unpacking u;
    RowArranger arranger(l, u, g);
    // The buffer has the size of the finished grid, l.out columns a row, while the stored values
    // are packed at its front. For the whole circle that is 2 x 4 = 8 places for 6 stored values,
    // so arranging can widen the rows in place.
    g.values = zeroedDataValues(ValueType::Float64, l.rows * l.out);
    std::memcpy(g.values.bytes.get(), c.stored.data(), c.stored.size() * sizeof(double));
    std::size_t missing = 0;
    EXPECT_EQ(arranger.arrange(g.values.bytes.get(), l.rows, missing), noBadValue);
    // Missing values in the seam column are counted apart from those of the stored columns, so
    // both counts must be 0.
    EXPECT_EQ(missing + arranger.seamMissing(), 0u);
    EXPECT_EQ((std::vector<double>{g.lonMin, g.lonMax, g.latMin, g.latMax}),
              (std::vector<double>{c.lonMin, c.lonMax, c.latMin, c.latMax}));
    ASSERT_EQ(g.count(), c.grid.size());
    for (std::size_t k = 0; k < c.grid.size(); ++k) EXPECT_EQ(g.valueAt(k), c.grid[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, Arrange,
    ::testing::Values(
        ArrangeCase{"north up, west to east", {10, 0}, {0, 1, 2}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 0, 2, 0, 10},
        ArrangeCase{"south up", {0, 10}, {0, 1, 2}, {4, 5, 6, 1, 2, 3}, {1, 2, 3, 4, 5, 6}, 0, 2, 0, 10},
        ArrangeCase{"east to west", {10, 0}, {2, 1, 0}, {3, 2, 1, 6, 5, 4}, {1, 2, 3, 4, 5, 6}, 0, 2, 0, 10},
        ArrangeCase{"south up, east to west", {0, 10}, {2, 1, 0}, {6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6}, 0, 2, 0, 10},
        // Three columns 120 degrees apart go round the circle: the first
        // column comes again at 360.
        ArrangeCase{"whole circle, south up", {0, 10}, {0, 120, 240}, {4, 5, 6, 1, 2, 3},
                    {1, 2, 3, 1, 4, 5, 6, 4}, 0, 360, 0, 10}),
    [](const ::testing::TestParamInfo<ArrangeCase>& p) {
        // GoogleTest takes only letters, digits and underscores in a test's name, so each other
        // character becomes an underscore. The cast matters because isalnum is undefined for a
        // negative char.
        std::string name = p.param.what;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(Arrange, NaNIsMissingAndAnInfinityIsRefusedWhereItIsStored) {
    // A Spacing is given here as first value, last value and step: latitudes 10 and 0, longitudes
    // 0, 1 and 2.
    Spacing lat{10, 0, -10}, lon{0, 2, 1};
    Layout l = layoutOf(lat, lon, 2, 3);
    DataGrid g;
    placeNodes(l, g);
    Unpacking u;
    RowArranger arranger(l, u, g);
    g.values = zeroedDataValues(ValueType::Float64, 6);
    double* v = g.values.float64();
    const double stored[6] = {1, std::nan(""), 3, 4, 5, 6};
    std::memcpy(v, stored, sizeof stored);
    std::size_t missing = 0;
    EXPECT_EQ(arranger.arrange(g.values.bytes.get(), 2, missing), noBadValue);
    EXPECT_EQ(missing, 1u);
    EXPECT_TRUE(g.missingAt(1));

    // The values are already in the grid's order, so a second pass moves nothing. Index 5 in rows
    // of 3 is row 1, column 2: latitude 10 - 10 = 0, longitude 0 + 2 = 2. The NaN still at index 1
    // must not be reported in its place.
    v[5] = HUGE_VAL;
    const std::size_t bad = arranger.arrange(g.values.bytes.get(), 2, missing);
    ASSERT_EQ(bad, 5u);
    const auto [badLat, badLon] = arranger.positionOf(0, bad);
    EXPECT_EQ(badLat, 0.0);
    EXPECT_EQ(badLon, 2.0);
}

TEST(SpacingRefusal, SaysWhatIsWrongWithTheCoordinates) {
    struct Case {
        std::vector<double> x;
        const char* words;
    };
    // Values are counted from 1 in the messages. For 0, 1, 3 the average step is (3 - 0) / 2 =
    // 1.5, and the first step of 1 departs from it.
    const Case cases[] = {
        {{0, 1, 3}, "are not evenly spaced: from value 1 to 2 the step is 1, against 1.5 on average"},
        {{5, 5, 5}, "do not change from 5"},
        {{0, 1e5}, "is not a number of degrees: value 2 is 1e+05"},
        {{0, HUGE_VAL}, "value 2 is not finite"},
    };
    for (const Case& c : cases) {
        Spacing s;
        const std::string why = spacingRefusal(c.x, "the longitudes \"x\"", s);
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
        // Searching backwards from position 0 can match only at the start, so the refusal must
        // open with the name passed in.
        EXPECT_EQ(why.rfind("the longitudes \"x\" ", 0), 0u) << why;
    }
    EXPECT_EQ(latticeSizeRefusal(1, 3, "z"), "z has 1 row and 3 columns: at least 2 of each are needed");
    EXPECT_EQ(latticeSizeRefusal(2, 2, "z"), "");
}

TEST(AxisOf, TellsLongitudeFromLatitudeByUnitsThenNames) {
    struct Case {
        const char *name, *units, *standard;
        Axis axis;
    };
    // Units that name a direction win over the variable's name, in any case of letters: "lat" in
    // degrees_east is a longitude. Plain degrees or no units leave it to the names, and metres
    // rule out both axes.
    const Case cases[] = {
        {"a", "degrees_east", "", Axis::Longitude},   {"a", "Degrees_North", "", Axis::Latitude},
        {"lon", "", "", Axis::Longitude},             {"Latitude", "degrees", "", Axis::Latitude},
        {"y", "deg", "", Axis::Latitude},             {"q", "", "longitude", Axis::Longitude},
        {"lat", "m", "", Axis::NotDegrees},           {"depth", "", "", Axis::Unknown},
        {"lat", "degrees_east", "", Axis::Longitude},
    };
    for (const Case& c : cases) EXPECT_EQ(axisOf(c.name, c.units, c.standard), c.axis) << c.name << " " << c.units;
}

} // namespace
} // namespace lf
