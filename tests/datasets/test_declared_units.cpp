#include "datasets/declared_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "common/run_errors.h"
#include "datasets/dataset_notes.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/mantle_kind.h"
#include "datasets/netcdf_reader.h"
#include "lib/netcdf_writer.h"
#include "support/test_io.h"

namespace lf {
namespace {

using tools::NetcdfFile;
using tools::NetcdfType;
using tools::NetcdfVariable;

// A 7 x 13 global grid z(lat, lon) of the given values (cycled), with units.
NetcdfFile unitsFile(const std::string& units, const std::vector<double>& values, NetcdfType type = NetcdfType::Double) {
    NetcdfFile f;
    std::vector<double> lon, lat;
    for (int k = 0; k < 13; ++k) lon.push_back(-180 + 30 * k);
    for (int k = 0; k < 7; ++k) lat.push_back(-90 + 30 * k);
    f.axes = {{"lat", lat, "degrees_north"}, {"lon", lon, "degrees_east"}};
    NetcdfVariable z;
    z.dims = {"lat", "lon"};
    z.type = type;
    z.units = units;
    for (std::size_t k = 0; k < lat.size() * lon.size(); ++k) z.values.push_back(values[k % values.size()]);
    f.variables = {z};
    return f;
}

struct Read {
    DataGrid g;
    DatasetSummary s;
    std::string note;
    std::vector<std::string> checks;
};

Read readAs(int unit, const std::string& path, const std::vector<SamplePoint>* points = nullptr) {
    Read r;
    ValueSummary values(datasetInfoOfUnit(unit)->cuts);
    r.g = readNetcdfDataGrid(unit, path, "", points, &values);
    const DatasetRole role = datasetInfoOfUnit(unit)->role;
    const auto kind = role == DatasetRole::Mantle ? std::optional(mantleKindOf(values)) : std::nullopt;
    r.s = summarizeDataset(r.g, values, role, kind);
    r.note = datasetNote(r.s);
    r.checks = datasetCheckLines(r.s);
    return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The units of the datasets modellers download, spelled as published, for
// each role: taken as they are, converted (the note says from what to what),
// refused (a run-time error naming the unit, the file, the attribute and the
// unit expected), or not readable (a check says so, the values stay as they are).
TEST(DeclaredUnits, PublishedSpellingsForEachRole) {
    const std::vector<std::string> spellings = {"m",  "meters", "km", "mW m-2", "mW/m^2", "W m-2",
                                                "Myr", "Ma",    "s",  "degC",   "unknown"};
    // For each role, one outcome for each spelling: "=" as expected, "x"
    // refused, "?" unreadable, else the unit converted to and the factor.
    struct Outcome {
        const char* kind;
        double factor = 1.0;
    };
    struct Role {
        int unit;
        std::vector<double> values;
        const char* expected;   // as the refusal names it
        std::vector<Outcome> outcomes;
    };
    const Outcome same{"="}, refused{"x"}, unreadable{"?"};
    const std::vector<Role> roles = {
        {3, {-4.5, 2.5}, "m",
         // A mega-are ("Ma" outside ages) is an area.
         {same, same, {"m", 1000}, refused, refused, refused, refused, refused, refused, refused, unreadable}},
        {4, {40, 120}, "W m-2",
         {refused, refused, refused, {"W m-2", 0.001}, {"W m-2", 0.001}, same, refused, refused, refused, refused,
          unreadable}},
        // Ages read "a" as the annum; a second is a time, converted too.
        {7, {0, 150}, "Ma",
         {refused, refused, refused, refused, refused, refused, same, same, {"Ma", 1.0 / 31556925974700.0}, refused,
          unreadable}},
        {11, {7, 40}, "m",
         {same, same, {"m", 1000}, refused, refused, refused, refused, refused, refused, refused, unreadable}},
        // Boundary depths in lengths, travel-time anomalies in times.
        {12, {50, 200}, "s or m",
         {same, same, {"m", 1000}, refused, refused, refused, {"s", 31556925974700.0}, refused, same, refused,
          unreadable}},
    };
    test::TempDir dir;
    for (const Role& role : roles) {
        ASSERT_EQ(role.outcomes.size(), spellings.size());
        for (std::size_t k = 0; k < spellings.size(); ++k) {
            const std::string& units = spellings[k];
            const Outcome& o = role.outcomes[k];
            const std::string path = dir.file("u" + std::to_string(role.unit) + "_" + std::to_string(k) + ".nc");
            tools::writeNetcdfFile(path, unitsFile(units, role.values));
            const std::string what = std::to_string(role.unit) + " \"" + units + "\"";
            const std::string kind = o.kind;
            if (kind == "x") {
                try {
                    readAs(role.unit, path);
                    ADD_FAILURE() << what << ": not refused";
                } catch (const IoError& e) {
                    EXPECT_EQ(e.unit, role.unit);
                    EXPECT_EQ(e.file, path);
                    EXPECT_TRUE(has(e.what_, "the units attribute of variable \"z\" is \"" + units + "\"")) << e.what_;
                    EXPECT_TRUE(has(e.what_, std::string("cannot be converted to the ") + role.expected + " expected"))
                        << e.what_;
                }
                continue;
            }
            const Read r = readAs(role.unit, path);
            const std::string unitsCheck = std::string("netCDF units attribute \"") + units + "\"";
            bool checked = false;
            for (const std::string& c : r.checks) checked |= has(c, unitsCheck) && has(c, "cannot be read as a unit");
            if (kind == "=" || kind == "?") {
                EXPECT_FALSE(has(r.note, "converted")) << what << ": " << r.note;
                EXPECT_EQ(r.g.valueAt(0), role.values[0]) << what;
                EXPECT_EQ(checked, kind == "?") << what;
                continue;
            }
            EXPECT_TRUE(has(r.note, "; converted from " + units + " to " + kind)) << what << ": " << r.note;
            EXPECT_EQ(r.g.declaredUnits.convertedTo, kind) << what;
            EXPECT_NEAR(r.g.declaredUnits.scale, o.factor, 1e-12 * o.factor) << what;
            EXPECT_NEAR(r.g.valueAt(0), role.values[0] * o.factor, 1e-12 * std::fabs(role.values[0] * o.factor)) << what;
            // The range, and so the checks, see the converted values.
            EXPECT_NEAR(r.s.max, role.values[1] * o.factor, 1e-12 * role.values[1] * o.factor) << what;
        }
    }
}

// The mantle kind is told by the span of the converted values; a declared
// time or length that the span contradicts gets a check, and the kind stays
// the one the span gives.
TEST(DeclaredUnits, MantleKindFromConvertedValuesAndTheDeclaredDimension) {
    struct Case {
        const char* units;
        std::vector<double> values;
        MantleKind kind;
        const char* check;   // "" for none about the units
    };
    const std::vector<Case> cases = {
        {"km", {50, 200}, MantleKind::BoundaryDepth, ""},       // 150 km, 150000 m once converted
        {"km", {0.05, 0.08}, MantleKind::TravelTime, "is a length, as boundary depths are"},
        {"ms", {-2000, 3000}, MantleKind::TravelTime, ""},      // 5 s once converted
        {"s", {50000, 200000}, MantleKind::BoundaryDepth, "is a time, as travel-time anomalies are"},
        {"seconds", {50000, 200000}, MantleKind::BoundaryDepth, "is a time, as travel-time anomalies are"},
        {"m", {-2, 3}, MantleKind::TravelTime, "is a length, as boundary depths are"},
        {"", {-2, 3}, MantleKind::TravelTime, ""},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string("mantle_") + c.units + ".nc");
        tools::writeNetcdfFile(path, unitsFile(c.units, c.values));
        const Read r = readAs(12, path);
        ASSERT_TRUE(r.s.mantleKind) << c.units;
        EXPECT_EQ(*r.s.mantleKind, c.kind) << c.units;
        bool found = false;
        for (const std::string& line : r.checks) found |= has(line, "units attribute");
        EXPECT_EQ(found, *c.check != '\0') << c.units;
        for (const std::string& line : r.checks) {
            if (*c.check && has(line, "units attribute")) {
                EXPECT_TRUE(has(line, c.check)) << line;
            }
        }
    }
}

// The conversion is made where the values are unpacked, in every type a file
// holds them in: packed 16-bit integers (with their fill value), floats
// (then held as double) and doubles, contiguous or in deflated chunks; read
// whole or in part, the values held are the same bit for bit.
TEST(DeclaredUnits, ConvertedValuesAreTheSameReadWholeOrInPart) {
    test::TempDir dir;
    std::vector<SamplePoint> points;
    for (double lon = -170; lon < 180; lon += 37)
        for (double lat = -80; lat < 90; lat += 23) points.push_back({lon, lat});
    struct Case {
        NetcdfType type;
        std::vector<std::pair<std::string, double>> numbers;
    };
    const std::vector<Case> cases = {
        {NetcdfType::Short, {{"scale_factor", 0.5}, {"add_offset", 10}, {"_FillValue", -32768}}},
        {NetcdfType::Float, {}},
        {NetcdfType::Double, {{"_FillValue", -9999}}},
    };
    for (const Case& c : cases)
      for (const bool chunked : {false, true}) {
        NetcdfFile f = unitsFile("mW m-2", {40, 62, -32768, 120, 75.5, -9999});
        f.variables[0].type = c.type;
        f.variables[0].numbers = c.numbers;
        if (chunked) {
            // Deflated chunks: decoded on every core, read whole or in part.
            f.chunks = {3, 4};
            f.deflate = 1;
        }
        const std::string path =
            dir.file("hf" + std::to_string(static_cast<int>(c.type)) + (chunked ? "-chunked" : "") + ".nc");
        tools::writeNetcdfFile(path, f);
        const Read whole = readAs(4, path), part = readAs(4, path, &points);
        EXPECT_NE(whole.g.values.type, ValueType::Float32);
        ASSERT_TRUE(part.g.inPart);
        std::size_t compared = 0;
        for (std::size_t p = 0; p < part.g.held.size(); ++p) {
            const std::size_t k = static_cast<std::size_t>(part.g.held[p]);
            ASSERT_EQ(whole.g.missingAt(k), part.g.missingAt(p));
            if (whole.g.missingAt(k)) continue;
            const double a = whole.g.valueAt(k), b = part.g.valueAt(p);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " " << b;
            EXPECT_LE(a, 0.2);   // in W m-2
            ++compared;
        }
        EXPECT_GT(compared, 0u);
      }
}

// The finer points of reading: the annum of ages, the spellings the roles
// have always taken, units measured from an origin, text that is no unit.
TEST(DeclaredUnits, AnnumsSpellingsOriginsAndText) {
    using R = DeclaredUnits::Reading;
    struct Case {
        DatasetRole role;
        std::string units;
        R reading;   // R::None with refused for a refusal
        double scale;
        bool refused = false;
    };
    const std::vector<Case> cases = {
        {DatasetRole::SeafloorAge, "ka", R::Converted, 0.001},
        {DatasetRole::SeafloorAge, "Ga", R::Converted, 1000},
        {DatasetRole::SeafloorAge, " Ma ", R::AsExpected, 1},
        {DatasetRole::SeafloorAge, "myr", R::AsExpected, 1},      // not milli-years
        {DatasetRole::SeafloorAge, "million years", R::AsExpected, 1},
        {DatasetRole::SeafloorAge, "yr", R::Converted, 1e-6},
        {DatasetRole::SeafloorAge, "m2", R::None, 0, true},       // an area
        {DatasetRole::HeatFlow, "W/m**2", R::AsExpected, 1},
        {DatasetRole::HeatFlow, "mW m**-2", R::Converted, 0.001},
        {DatasetRole::HeatFlow, "milliwatt/m2", R::Converted, 0.001},
        {DatasetRole::CrustalThickness, "ft", R::Converted, 0.3048},
        {DatasetRole::CrustalThickness, "cm", R::Converted, 0.01},
        {DatasetRole::Elevation, "K", R::None, 0, true},
        {DatasetRole::Mantle, "days since 1900-01-01", R::None, 0, true},   // a time from an origin
        {DatasetRole::Mantle, "degC", R::None, 0, true},
        {DatasetRole::Elevation, "", R::None, 0},
        {DatasetRole::Elevation, "   ", R::None, 0},
        {DatasetRole::Elevation, "-", R::Unreadable, 0},
        {DatasetRole::Elevation, std::string("m\0km", 4), R::Unreadable, 0},
        {DatasetRole::Elevation, "\xff\xfem", R::Unreadable, 0},
        {DatasetRole::Elevation, "1e999 m", R::Unreadable, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(datasetInfo(c.role).name) + " \"" + c.units + "\"";
        try {
            const DeclaredUnits d = readDeclaredUnits(c.units, c.role, 3, "f.nc", "the units attribute");
            EXPECT_FALSE(c.refused) << what << ": not refused";
            EXPECT_EQ(d.reading, c.reading) << what;
            if (d.reading == R::Converted) {
                EXPECT_NEAR(d.scale, c.scale, 1e-12 * c.scale) << what;
            }
            if (d.reading == R::Unreadable) {
                EXPECT_FALSE(d.whyUnreadable.empty()) << what;
            }
        } catch (const IoError& e) {
            EXPECT_TRUE(c.refused) << what << ": " << e.what_;
        }
    }
}

// Units whose conversion with a file's packing would leave no usable scale
// are refused rather than unpacked into infinities.
TEST(DeclaredUnits, AConversionThatWouldOverflowThePackingIsRefused) {
    DeclaredUnits d;
    d.reading = DeclaredUnits::Reading::Converted;
    d.convertedTo = "m";
    d.scale = 1e20;
    Unpacking u;
    u.type = ValueType::Int16;
    u.scale = 1e290;
    u.packed = true;
    EXPECT_THROW(convertOnUnpacking(d, u, 3, "big.nc"), IoError);
    Unpacking plain;
    plain.type = ValueType::Float32;
    d.scale = 1000;
    convertOnUnpacking(d, plain, 3, "km.nc");
    EXPECT_EQ(plain.type, ValueType::Float64);
    EXPECT_TRUE(plain.packed);
    EXPECT_EQ(plain.scale, 1000);
}

} // namespace
} // namespace lf
