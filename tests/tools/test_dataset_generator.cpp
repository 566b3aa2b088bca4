// The generated text datasets that tests, benchmarks and the example use,
// read back with the program's reader.
#include "lib/dataset_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/data_grid.h"
#include "datasets/text_dataset_reader.h"
#include "support/test_io.h"

namespace lf {
namespace {

// The files of a set read back as grids of the right size, with values of
// their kinds, land and ocean agreeing from one dataset to the next.
TEST(DatasetGeneratorTest, FiveDatasetsOfTheirKinds) {
    test::TempDir dir;
    const tools::DatasetSetFiles travel = tools::writeDatasetSet(dir.file("tt"), -180, 180, -90, 90, 1.0, false);
    const tools::DatasetSetFiles depth = tools::writeDatasetSet(dir.file("lab"), -180, 180, -90, 90, 1.0, true);
    auto read = [](const std::string& path) {
        test::TestIo t({}, {{"FORT3", path}});
        return readDataGrid(t.io, 3);
    };
    const DataGrid elev = read(travel.elevation), hf = read(travel.heatFlow), age = read(travel.seafloorAge),
                   crust = read(travel.crustalThickness), tt = read(travel.mantle), lab = read(depth.mantle);
    for (const DataGrid* g : {&elev, &hf, &age, &crust, &tt, &lab}) {
        ASSERT_EQ(g->nLon, 361);
        ASSERT_EQ(g->nLat, 181);
    }
    std::size_t land = 0;
    double lowest = 0, highest = 0;
    for (std::size_t i = 0; i < elev.count(); ++i) {
        const bool onLand = elev.valueAt(i) > 0;
        land += onLand;
        lowest = std::min(lowest, elev.valueAt(i));
        highest = std::max(highest, elev.valueAt(i));
        EXPECT_EQ(age.valueAt(i) >= 200, onLand) << i;   // the age is unknown on the continents
        if (!onLand) {
            EXPECT_GE(age.valueAt(i), 0) << i;
            EXPECT_LE(age.valueAt(i), 180) << i;
        }
        EXPECT_GE(hf.valueAt(i), 0.03) << i;
        EXPECT_LE(hf.valueAt(i), 0.36) << i;
        EXPECT_GE(crust.valueAt(i), onLand ? 25000 : 6000) << i;
        EXPECT_LE(crust.valueAt(i), 75000) << i;
        EXPECT_GE(tt.valueAt(i), -2.5) << i;
        EXPECT_LE(tt.valueAt(i), 4) << i;
        EXPECT_GE(lab.valueAt(i), 40000) << i;
        EXPECT_LE(lab.valueAt(i), 290000) << i;
        if (onLand) {
            // The run takes the mantle lithosphere from the mantle grid where
            // the age is unknown, (1.636 - anomaly) / 1.7576e-5 m under the
            // crust, and stops on a column deeper than 300 km below sea level.
            const double thickness = crust.valueAt(i) + std::max(0.0, (1.636 - tt.valueAt(i)) / 1.7576470588235293e-5);
            EXPECT_LT(thickness - elev.valueAt(i), 295000) << i;
        }
    }
    const double landShare = static_cast<double>(land) / static_cast<double>(elev.count());
    EXPECT_GT(landShare, 0.2);
    EXPECT_LT(landShare, 0.4);
    EXPECT_LT(lowest, -5000);
    EXPECT_GT(highest, 3000);

    // The same request gives the same bytes, in a file or as text.
    tools::DatasetRequest r;
    r.kind = tools::DatasetKind::SeafloorAge;
    r.dLon = r.dLat = 0.5;   // large enough to be formatted on several threads
    tools::writeDataset(dir.file("age.grd"), r);
    EXPECT_EQ(test::readFile(dir.file("age.grd")), tools::datasetText(r));
}

} // namespace
} // namespace lf
