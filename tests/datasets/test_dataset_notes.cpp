/*
 * Builds data grids in memory, reduces each to a DatasetSummary, and compares the lines made from
 * it with the wording expected. summarizeDataset does the work on the grid; datasetNote and
 * datasetCheckLines then need only the summary, so the tests read one summary through both. A
 * grid's unit decides its role, and so which checks apply. Mistaken grids must give the check
 * meant for them, plausible ones none, and the last test repeats the path with floating-point
 * traps on.
 */
#include "datasets/dataset_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "datasets/text_dataset_reader.h"
#include "datasets/mantle_kind.h"
#include "lib/dataset_generator.h"

namespace lf {
namespace {

using tools::DatasetKind;

// A global dataset of the generator's synthetic planet at the given spacing,
// its values passed through f, held on the given unit.
DataGrid planetGrid(DatasetKind kind, int unit, const std::function<double(double)>& f = {}, double spacing = 2.0) {
    DataGrid g;
    g.lonMin = -180;
    g.dLon = spacing;
    g.lonMax = 180;
    g.latMin = -90;
    g.dLat = spacing;
    g.latMax = 90;
    // Both ends of the range are grid points, hence one more point than cells; the other half
    // rounds to nearest, so a quotient just under a whole number is not cut down. A spacing of 2
    // gives 181.5, held as 181 columns, and 91 rows.
    g.nLon = static_cast<int>(360 / spacing + 1.5);
    g.nLat = static_cast<int>(180 / spacing + 1.5);
    g.values = zeroedDataValues(ValueType::Float64, g.count());
    for (int i = 0; i < g.nLat; ++i)
        for (int j = 0; j < g.nLon; ++j) {
            // Row 0 is latitude 90, so rows are stored north to south although dLat is positive.
            const double v = tools::datasetValue(kind, -180 + j * spacing, 90 - i * spacing);
            // indexOf counts rows and columns from 1. An empty f tests false and leaves the value
            // as generated; calling it would throw.
            g.values.float64()[g.indexOf(i + 1, j + 1)] = f ? f(v) : v;
        }
    g.unit = unit;
    g.file = "planet.grd";
    return g;
}

DatasetSummary summaryOf(const DataGrid& g) {
    // The unit must be one that holds a dataset (3, 4, 7, 11 or 12): for others datasetInfoOfUnit
    // gives null, which is dereferenced here.
    const DatasetRole role = datasetInfoOfUnit(g.unit)->role;
    // Just the mantle role has a kind, told from the grid's own values; the other roles pass none.
    return summarizeDataset(g, role, role == DatasetRole::Mantle ? std::optional(mantleGridKindOf(g)) : std::nullopt);
}

TEST(DatasetNotes, EachCommonMistakeGivesOneCheckOnItsUnit) {
    struct Case {
        const char* what;
        DatasetKind kind;
        int unit;
        // Alters the generated values to make the mistake; left empty where the mistake is giving
        // unaltered values on another role's unit.
        std::function<double(double)> f;
        const char* hint;
    };
    // The last case depends on the span after f: depths of 100000 and 200000 become 90 and 100, a
    // span of 10. Being under 100, it selects the travel-time kind, and the check has to suggest
    // depths in km all the same.
    const std::vector<Case> cases = {
        {"heat-flow in mW/m**2", DatasetKind::HeatFlow, 4, [](double v) { return 1000 * v; }, "mW/m**2?"},
        {"boundary depths in km", DatasetKind::MantleBoundaryDepth, 12, [](double v) { return v / 1000; },
         "depths in km?"},
        {"crustal thickness in km", DatasetKind::CrustalThickness, 11, [](double v) { return v / 1000; },
         "thickness in km?"},
        {"unknown ages marked -1", DatasetKind::SeafloorAge, 7,
         [](double v) { return v >= 200 ? -1.0 : v; }, "negative: unknown ages must be 200 Ma or more"},
        {"elevations in km", DatasetKind::Elevation, 3, [](double v) { return v / 1000; }, "elevations in km?"},
        {"heat-flow given as elevations", DatasetKind::HeatFlow, 3, {}, "a heat-flow dataset (W/m**2)?"},
        {"elevations given as heat-flow", DatasetKind::Elevation, 4, {}, "an elevation dataset (m)?"},
        {"ages given as crust", DatasetKind::SeafloorAge, 11, {}, "a seafloor-age dataset (Ma)?"},
        {"crust given as ages", DatasetKind::CrustalThickness, 7, {}, "a crustal-thickness dataset (m)?"},
        {"travel-time anomalies that do not vary", DatasetKind::MantleTravelTime, 12, [](double) { return 0.5; },
         "do not vary"},
        // Depths in km that span less than 100 are taken as travel-time anomalies.
        {"boundary depths in km over a narrow span", DatasetKind::MantleBoundaryDepth, 12,
         [](double v) { return 80 + v / 10000; }, "boundary depths in km?"},
    };
    for (const Case& c : cases) {
        const DatasetSummary s = summaryOf(planetGrid(c.kind, c.unit, c.f));
        const auto lines = datasetCheckLines(s);
        // Exactly one line: a mistake that also sets off a second check fails here. The assertion
        // ends the test on a mismatch, so lines[0] below is not read from an empty vector.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        // rfind from position 0 can match only at the start, so this tests the prefix without
        // searching the rest of the line.
        EXPECT_EQ(lines[0].rfind("lithfill2023: check: unit " + std::to_string(c.unit) + " (file \"planet.grd\"): ", 0),
                  0u)
            << lines[0];
        EXPECT_NE(lines[0].find(c.hint), std::string::npos) << c.what << ": " << lines[0];
    }
}

TEST(DatasetNotes, CleanDatasetsGiveNoCheck) {
    // The generator's planet (as the example case uses it), at two spacings,
    // with both kinds of mantle dataset.
    const std::pair<DatasetKind, int> planet[] = {
        {DatasetKind::Elevation, 3},        {DatasetKind::HeatFlow, 4},
        {DatasetKind::SeafloorAge, 7},      {DatasetKind::CrustalThickness, 11},
        {DatasetKind::MantleTravelTime, 12}, {DatasetKind::MantleBoundaryDepth, 12},
    };
    // The spacings give 361 x 181 and 37 x 19 points, so the checks must hold for a coarse
    // sampling of the same planet as well as a fine one.
    for (const double spacing : {1.0, 10.0})
        for (const auto& [kind, unit] : planet) {
            const DatasetSummary s = summaryOf(planetGrid(kind, unit, {}, spacing));
            // The message is evaluated only when the assertion fails, that is when checks has an
            // entry; front() is therefore not called on an empty vector.
            EXPECT_TRUE(s.checks.empty()) << "unit " << unit << ": " << s.checks.front();
        }

    // Values at the edges of what the field's datasets hold: the deepest
    // trench and highest summit, heat-flow up to 1 W/m**2 over hot spots,
    // seafloor up to 280 Ma with land as NaN, thin oceanic and thick
    // continental crust, slow and fast mantle.
    auto spread = [](int unit, std::vector<double> v) {
        // One row of the given values, with the extents left at their defaults: these cases are
        // about values, not the lattice.
        DataGrid g;
        g.nLon = static_cast<int>(v.size());
        g.nLat = 1;
        g.values = zeroedDataValues(ValueType::Float64, v.size());
        for (std::size_t k = 0; k < v.size(); ++k) g.values.float64()[k] = v[k];
        g.unit = unit;
        return g;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Built by push_back inside a lambda because temporaries can then be moved in; a braced list
    // would need to copy each grid.
    const std::vector<DataGrid> field = [&] {
        std::vector<DataGrid> f;
        f.push_back(spread(3, {-10994, -4000, 0, 12, 8848}));
        f.push_back(spread(4, {0.02, 0.06, 0.1, 0.3, 1.0}));
        f.push_back(spread(7, {0, 0.5, 60, 280, nan}));
        f.push_back(spread(11, {4500, 7000, 35000, 80000}));
        // Unit 12 appears twice to reach both mantle kinds: this span is 7.3, under 100, and the
        // next is 260000.
        f.push_back(spread(12, {-3.2, 0, 4.1}));
        f.push_back(spread(12, {40000, 140000, 300000}));
        return f;
    }();
    for (const DataGrid& g : field) {
        const DatasetSummary s = summaryOf(g);
        EXPECT_TRUE(s.checks.empty()) << "unit " << g.unit << ": " << s.checks.front();
    }
}

// A text dataset has no units: whatever its grid says of units is never read.
TEST(DatasetNotes, ATextDatasetHasNoUnitsToCheck) {
    // fileKind stays at its default, text. With a netCDF kind the same unreadable units would give
    // a check, as the next test shows. The values, 0 and 3000, are ordinary elevations in m, so
    // they raise no check of their own.
    DataGrid g;
    g.nLon = 2;
    g.nLat = 1;
    g.values = zeroedDataValues(ValueType::Float64, 2);
    g.values.float64()[1] = 3000;
    g.unit = 3;
    g.units = "km";
    g.declaredUnits.reading = DeclaredUnits::Reading::Unreadable;
    g.declaredUnits.whyUnreadable = "never read";
    EXPECT_TRUE(summaryOf(g).checks.empty());
}

// A file's name and its units attribute come from outside: the note and the
// check line quote them with escapes, so each stays one line of ours.
TEST(DatasetNotes, TheFileAndTheUnitsAttributeAreQuotedWithEscapes) {
    DataGrid g;
    g.nLon = 2;
    g.nLat = 1;
    g.values = zeroedDataValues(ValueType::Float64, 2);
    g.values.float64()[1] = 3000;
    g.unit = 3;
    // A newline, an escape byte, a quote and a byte outside ASCII. A hex escape in C++ takes in
    // every hex digit that follows, so the characters after \x1b and \xff must not be hex digits
    // if this name is edited.
    g.file = "top\n\x1b[2J\"o\xff.nc";
    g.fileKind = DataFileKind::Netcdf4;
    g.variable = "z";
    g.units = "m\x07\r\\";
    g.declaredUnits.reading = DeclaredUnits::Reading::Unreadable;
    g.declaredUnits.whyUnreadable = "not a unit";
    g.registration = "gridline";
    const DatasetSummary s = summaryOf(g);
    // The whole line is compared, so the variable and registration set above must not show up in
    // it, and the unreadable attribute belongs to the check line alone.
    EXPECT_EQ(datasetNote(s), "lithfill2023: unit 3 (file \"top\\n\\x1b[2J\\\"o\\xff.nc\"): elevations, netCDF-4, "
                              "2 x 1 values (nLon x nLat), from 0 to 3000");
    const auto lines = datasetCheckLines(s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "lithfill2023: check: unit 3 (file \"top\\n\\x1b[2J\\\"o\\xff.nc\"): elevations: the netCDF "
                        "units attribute \"m\\x07\\r\\\\\" cannot be read as a unit (not a unit): the values are "
                        "taken as they are, in the m expected for elevations");
}

TEST(DatasetNotes, TheNoteGivesSizeRangeMissingValuesAndTheMantleKindWithItsReason) {
    // Packed 16-bit values with a fill value: the range leaves the missing ones out.
    DataGrid g;
    g.nLon = 3;
    g.nLat = 2;
    g.values = zeroedDataValues(ValueType::Int16, 6);
    const std::int16_t raw[] = {-100, 5, -32768, 250, -32768, 40};
    // Unpacked as raw * 1000 + 100000: -100 gives 0 and 250 gives 350000, the ends of the range.
    // If the fill value were unpacked too, the minimum would be -32668000.
    for (int k = 0; k < 6; ++k) g.values.int16()[k] = raw[k];
    g.unpack16.scale = 1000;
    g.unpack16.offset = 100000;
    g.unpack16.hasFill = true;
    g.unpack16.fill = -32768;
    g.unit = 12;
    g.file = "lab.nc";
    g.fileKind = DataFileKind::Netcdf4;
    DatasetSummary s = summarizeDataset(g, DatasetRole::Mantle, MantleKind::BoundaryDepth);
    EXPECT_EQ(s.missing, 2u);
    EXPECT_EQ(s.min, 0.0);
    EXPECT_EQ(s.max, 350000.0);
    EXPECT_EQ(datasetNote(s),
              "lithfill2023: unit 12 (file \"lab.nc\"): mantle dataset, netCDF-4, 3 x 2 values (nLon x nLat), "
              "from 0 to 350000, 2 missing; taken as boundary depths (kind 2): the values span 350000, 100 or more");

    // Single-precision values with NaN for missing ones.
    DataGrid t;
    t.nLon = 4;
    t.nLat = 1;
    t.values = zeroedDataValues(ValueType::Float32, 4);
    // The missing value comes first, so a range started from the first element would begin at NaN.
    // The others are exact in single precision and print without rounding digits.
    const float tt[] = {std::numeric_limits<float>::quiet_NaN(), -1.5f, 2.25f, 0.5f};
    for (int k = 0; k < 4; ++k) t.values.float32()[k] = tt[k];
    t.unit = 12;
    t.file = "tt.nc";
    t.fileKind = DataFileKind::Netcdf4;
    s = summarizeDataset(t, DatasetRole::Mantle, MantleKind::TravelTime);
    EXPECT_EQ(datasetNote(s),
              "lithfill2023: unit 12 (file \"tt.nc\"): mantle dataset, netCDF-4, 4 x 1 values (nLon x nLat), "
              "from -1.5 to 2.25, 1 missing; taken as S-wave travel-time anomalies (kind 1): the values span 3.75, "
              "less than 100");

    // No values at all.
    DataGrid e;
    // A grid with no points has no minimum or maximum, so the note must say "none present" instead
    // of giving a range.
    e.unit = 3;
    e.file = "empty.grd";
    EXPECT_EQ(datasetNote(summarizeDataset(e, DatasetRole::Elevation)),
              "lithfill2023: unit 3 (file \"empty.grd\"): elevations, text, 0 x 0 values (nLon x nLat), none present");
}

// Latitudes beyond the poles and longitudes around more than the circle, by
// more than a cell, each give a check line, whatever the file; within a cell
// they give none.
TEST(DatasetNotes, ALatticeBeyondThePolesOrAroundMoreThanTheCircleIsChecked) {
    struct Case {
        const char* what;
        double lonMin, dLon, lonMax, latMin, dLat, latMax;
        bool latitudes, longitudes;   // the checks expected
    };
    // The limit is one cell past 90 or 360, whatever the sign of the step: with cells of 2,
    // latitude 92 passes and 93 does not; with cells of 1, a width of 361 passes and 361.5 does
    // not. Descending from 190 to -180 is 370 around. In the last case the width itself exceeds
    // the largest double, and both checks are still expected.
    const std::vector<Case> cases = {
        {"the globe", -180, 1, 180, -90, 1, 90, false, false},
        {"beyond the poles by a cell", 0, 2, 10, -92, 2, 92, false, false},
        {"beyond the poles by more than a cell", 0, 2, 10, -93, 2, 93, true, false},
        {"beyond the north pole, rows north to south", 0, 2, 10, 95, -2, 0, true, false},
        {"360 plus a cell", 0, 1, 361, -10, 1, 10, false, false},
        {"more than 360 plus a cell", -180, 1, 181.5, -10, 1, 10, false, true},
        {"descending longitudes", 190, -1, -180, -10, 1, 10, false, true},
        {"both, at the ends of the doubles", -1.7976931348623157e308, 1, 1.7976931348623157e308,
         -1.7976931348623157e308, 1, 1.7976931348623157e308, true, true},
    };
    for (const Case& c : cases)
        for (const DataFileKind kind : {DataFileKind::Text, DataFileKind::Netcdf4}) {
            DataGrid g;
            g.lonMin = c.lonMin, g.dLon = c.dLon, g.lonMax = c.lonMax;
            g.latMin = c.latMin, g.dLat = c.dLat, g.latMax = c.latMax;
            // Size and values are the same in each case and need not fit the extents, so the
            // expected differences come from the extents alone.
            g.nLon = g.nLat = 2;
            g.values = zeroedDataValues(ValueType::Float64, 4);
            g.unit = 3;
            g.file = "lattice.grd";
            g.fileKind = kind;
            const std::vector<std::string> lines = datasetCheckLines(summarizeDataset(g, DatasetRole::Elevation));
            // Looks for a check by its wording, not by the number of lines, since one grid can
            // give both lattice checks.
            auto has = [&](const char* part) {
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(part) != std::string::npos; });
            };
            EXPECT_EQ(has("the latitudes run from"), c.latitudes) << c.what;
            EXPECT_EQ(has("the longitudes run from"), c.longitudes) << c.what;
            for (const std::string& l : lines)
                EXPECT_EQ(l.rfind("lithfill2023: check: unit 3 (file \"lattice.grd\"): elevations: ", 0), 0u) << l;
        }
}

// Runs under the traps; exits 0 when the summaries come out right.
[[noreturn]] void summarizeExtremesUnderTraps() {
    // From here an invalid operation, a division by zero or an overflow raises SIGFPE and kills
    // the process instead of quietly giving NaN or infinity.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    constexpr double big = std::numeric_limits<double>::max();
    DataGrid g;
    g.nLon = 4;
    g.nLat = 1;
    g.values = zeroedDataValues(ValueType::Float64, 4);
    // An ordered comparison with NaN is an invalid operation, so missing values must be sorted out
    // before the range is compared. The span, big minus -big, overflows if subtracted directly.
    const double v[] = {std::numeric_limits<double>::quiet_NaN(), -big, big, 0};
    for (int k = 0; k < 4; ++k) g.values.float64()[k] = v[k];
    // The lattice's extent at the ends of the doubles too.
    g.lonMin = g.latMin = -big;
    g.lonMax = g.latMax = big;
    g.dLon = g.dLat = big;
    bool right = true;
    for (const int unit : {3, 4, 7, 11, 12}) {
        g.unit = unit;
        const DatasetSummary s = summarizeDataset(g, datasetInfoOfUnit(unit)->role, MantleKind::BoundaryDepth);
        right = right && s.min == -big && s.max == big && s.missing == 1 && !datasetNote(s).empty();
        // The lines are dropped: the call is made so that the checks, too, run under the traps.
        datasetCheckLines(s);
    }
    std::exit(right ? 0 : 1);
}

TEST(DatasetNotes, ExtremeAndMissingValuesMeetNoTrappedOperation) {
    // The traps stay in the child process that EXPECT_EXIT starts, away from the other tests. A
    // trapped operation ends the child by a signal and a wrong summary by code 1; neither counts
    // as exit code 0.
    EXPECT_EXIT(summarizeExtremesUnderTraps(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace lf
