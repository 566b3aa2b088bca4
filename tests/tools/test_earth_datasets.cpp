// Labels: needs-gmt
#include "lib/earth_datasets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "column/age_tables.h"
#include "column/sampling.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/mantle_kind.h"
#include "support/test_io.h"

namespace lf {
namespace {

using tools::DatasetKind;

// How the run reads a travel-time anomaly: metres of mantle lithosphere.
double mantleFromTravelTime(double v) { return (1.636 - v) / 1.7576470588235293e-5; }

DataGrid readGrid(const std::string& path) {
    test::TestIo t({}, {{"FORT3", path}});
    return readDataGrid(t.io, 3);
}

// The six Earth-like datasets of the global 1-degree lattice, made once (gmt
// runs for each set) and read back with the program's reader.
struct EarthSet {
    test::TempDir dir;
    std::map<DatasetKind, DataGrid> grid;
    EarthSet() {
        const tools::DatasetSetFiles tt = tools::writeEarthDatasetSet(dir.file("tt"), -180, 180, -90, 90, 1.0, false);
        const tools::DatasetSetFiles lab = tools::writeEarthDatasetSet(dir.file("lab"), -180, 180, -90, 90, 1.0, true);
        grid.emplace(DatasetKind::Elevation, readGrid(tt.elevation));
        grid.emplace(DatasetKind::HeatFlow, readGrid(tt.heatFlow));
        grid.emplace(DatasetKind::SeafloorAge, readGrid(tt.seafloorAge));
        grid.emplace(DatasetKind::CrustalThickness, readGrid(tt.crustalThickness));
        grid.emplace(DatasetKind::MantleTravelTime, readGrid(tt.mantle));
        grid.emplace(DatasetKind::MantleBoundaryDepth, readGrid(lab.mantle));
        // The depth set shares the other four with the travel-time set: the
        // same request, with gmt run anew, gives the same bytes.
        for (const auto& [a, b] : {std::pair{tt.elevation, lab.elevation}, {tt.seafloorAge, lab.seafloorAge},
                                   {tt.crustalThickness, lab.crustalThickness}, {tt.heatFlow, lab.heatFlow}})
            EXPECT_EQ(test::readFile(a), test::readFile(b)) << b;
    }
    const DataGrid& operator[](DatasetKind k) const { return grid.at(k); }
};

const EarthSet& earthSet() {
    static const EarthSet s;
    return s;
}

TEST(EarthDatasetsTest, FiveDatasetsAgreeOnLandAndSeaAndWithTheAgeTables) {
    const EarthSet& e = earthSet();
    for (const auto& [kind, g] : e.grid) {
        ASSERT_EQ(g.nLon, 361);
        ASSERT_EQ(g.nLat, 181);
    }
    EXPECT_EQ(mantleKindNumber(mantleGridKindOf(e[DatasetKind::MantleTravelTime])), 1);
    EXPECT_EQ(mantleKindNumber(mantleGridKindOf(e[DatasetKind::MantleBoundaryDepth])), 2);

    std::size_t land = 0, young = 0, old = 0;
    double youngDepth = 0, oldDepth = 0, highest = 0;
    for (std::size_t k = 0; k < e[DatasetKind::Elevation].count(); ++k) {
        const double elev = e[DatasetKind::Elevation].valueAt(k), hf = e[DatasetKind::HeatFlow].valueAt(k);
        const double age = e[DatasetKind::SeafloorAge].valueAt(k), crust = e[DatasetKind::CrustalThickness].valueAt(k);
        const double tt = e[DatasetKind::MantleTravelTime].valueAt(k);
        const double lab = e[DatasetKind::MantleBoundaryDepth].valueAt(k);
        const bool onLand = elev > 0;
        land += onLand;
        highest = std::max(highest, elev);
        // Land and sea from each dataset alike: unknown ages and crust of 30 km
        // or more on land only.
        EXPECT_EQ(age == tools::unknownAge, onLand) << k;
        EXPECT_EQ(crust >= 30000, onLand) << k;
        EXPECT_LE(crust, 75000) << k;
        EXPECT_GT(hf, 0.03) << k;
        EXPECT_LE(hf, 0.3) << k;
        // Both mantle datasets give the run one thickness of mantle lithosphere.
        const double mantle = mantleFromTravelTime(tt);
        EXPECT_NEAR(lab + elev - crust, mantle, 300) << k;
        // No column reaches the 300 km below sea level that the run can balance.
        EXPECT_LT(crust + mantle - elev, 295000) << k;
        if (onLand) {
            EXPECT_LT(elev, 6000) << k;
            EXPECT_GE(mantle, 0) << k;
            continue;
        }
        EXPECT_GE(age, 0) << k;
        EXPECT_LE(age, 180) << k;
        EXPECT_LT(elev, -100) << k;
        EXPECT_GT(elev, -5600) << k;
        // At sea the heat-flow and the mantle are those the run takes from the
        // age, so that a node near a coast is served alike whichever it uses.
        EXPECT_NEAR(hf, ageHeatFlow(age), 0.00005) << k;
        EXPECT_NEAR(mantle, std::max(0.0, 1000 * ageThickness(age) - crust), 300) << k;
        if (crust < 8000) {   // the open ocean, 2.5 to 5.5 km deep, deeper where older
            EXPECT_LT(elev, -2300) << k;
            if (age < 10) ++young, youngDepth -= elev;
            if (age > 100) ++old, oldDepth -= elev;
        }
    }
    const double landShare = static_cast<double>(land) / static_cast<double>(e[DatasetKind::Elevation].count());
    EXPECT_GT(landShare, 0.25);
    EXPECT_LT(landShare, 0.4);
    EXPECT_GT(highest, 4000);
    ASSERT_GT(young, 100u);
    ASSERT_GT(old, 100u);
    EXPECT_LT(youngDepth / static_cast<double>(young), 3500);
    EXPECT_GT(oldDepth / static_cast<double>(old), 5000);
}

TEST(EarthDatasetsTest, LandAndSeaWhereTheCoastlinesPutThem) {
    const EarthSet& e = earthSet();
    struct Place {
        const char* name;
        double lon, lat;
        bool land;
    };
    const std::vector<Place> places = {
        {"central Africa", 20, 5, true},     {"Antarctica's interior", 45, -80, true},
        {"central Asia", 80, 45, true},      {"the Amazon", -60, -5, true},
        {"the mid-Pacific", -150, 0, false}, {"the North Atlantic", -40, 40, false},
        {"the Indian Ocean", 80, -20, false}, {"the South Pacific", -120, -40, false},
    };
    for (const Place& p : places) {
        const double elev = sampleDataGrid(e[DatasetKind::Elevation], p.lon, p.lat).value;
        const double age = sampleDataGrid(e[DatasetKind::SeafloorAge], p.lon, p.lat).value;
        const double crust = sampleDataGrid(e[DatasetKind::CrustalThickness], p.lon, p.lat).value;
        if (p.land) {
            EXPECT_GT(elev, 100) << p.name;
            EXPECT_EQ(age, tools::unknownAge) << p.name;
            EXPECT_GE(crust, 35000) << p.name;
        } else {
            EXPECT_LT(elev, -2500) << p.name;
            EXPECT_LT(age, 200) << p.name;
            EXPECT_LT(crust, 8000) << p.name;
        }
    }
}

TEST(EarthDatasetsTest, RegionalLatticeInFileAndTextAlike) {
    // A regional half-degree lattice, values run on from row to row.
    tools::DatasetRequest r;
    r.kind = DatasetKind::SeafloorAge;
    r.lonMin = -20, r.dLon = 0.5, r.lonMax = 40;
    r.latMin = -10, r.dLat = 0.5, r.latMax = 45;
    r.valuesPerLine = 7;
    r.rowsStartLines = false;
    const tools::EarthSurface first = tools::earthSurface(r);
    test::TempDir dir;
    tools::writeEarthDataset(dir.file("age.grd"), r, first);
    EXPECT_EQ(test::readFile(dir.file("age.grd")), tools::earthDatasetText(r, first));

    // Read back at its size; land and sea on the whole degrees as on the global lattice.
    const DataGrid regional = readGrid(dir.file("age.grd"));
    ASSERT_EQ(regional.nLon, 121);
    ASSERT_EQ(regional.nLat, 111);
    const DataGrid& global = earthSet()[DatasetKind::SeafloorAge];
    for (int lat = -10; lat <= 45; ++lat)
        for (int lon = -20; lon <= 40; ++lon) {
            const bool here = regional.value(1 + 2 * (45 - lat), 1 + 2 * (lon + 20)) == tools::unknownAge;
            const bool there = global.value(1 + (90 - lat), 1 + (lon + 180)) == tools::unknownAge;
            EXPECT_EQ(here, there) << lon << "E " << lat << "N";
        }

    // A lattice gmt cannot be asked for is refused before it runs, and a
    // request on another lattice than the surface's is refused too.
    tools::DatasetRequest oneRow = r;
    oneRow.latMin = oneRow.latMax;
    EXPECT_THROW(tools::earthSurface(oneRow), std::runtime_error);
    tools::DatasetRequest shifted = r;
    shifted.lonMin += 0.5;
    EXPECT_THROW(tools::earthDatasetText(shifted, first), std::runtime_error);
}

} // namespace
} // namespace lf
