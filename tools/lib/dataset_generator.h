#pragma once
// Synthetic global datasets in the gridded text format the program reads:
// line 1 "lonMin dLon lonMax", line 2 "latMin dLat latMax", then the values
// row by row from north (latMax) to south, west to east within a row, several
// to a line. The fields are analytic and deterministic: the same request
// always gives the same bytes.
//
// The planet they describe has a few continents with mountain belts and
// cratons, oceans whose floor deepens and cools away from a set of spreading
// ridges, and a mantle that is slow under ridges and fast under cratons. No
// column of lithosphere reaches 300 km below sea level.
#include <cstddef>
#include <functional>
#include <string>

namespace lf::tools {

enum class DatasetKind {
    Elevation,          // m, positive above sea level (whole metres)
    HeatFlow,           // W/m**2
    SeafloorAge,        // Ma; 999 where unknown (on the continents)
    CrustalThickness,   // m (whole metres)
    MantleTravelTime,   // s, S-wave travel-time anomaly, -2.5 (fast, cratons) to 4 (slow)
    MantleBoundaryDepth // m below sea level, lithosphere/asthenosphere boundary, 40-290 km
};

// The age written where the seafloor age is unknown (any value >= 200 means unknown).
inline constexpr double unknownAge = 999.0;

struct DatasetRequest {
    DatasetKind kind = DatasetKind::Elevation;
    double lonMin = -180, dLon = 1, lonMax = 180;
    double latMin = -90, dLat = 1, latMax = 90;
    int valuesPerLine = 10;       // values on a full text line
    bool rowsStartLines = true;   // each row starts a new line (its last line may be short);
                                  // false runs the values on from row to row
};

// The value of a dataset at a point (degrees east, degrees north), before it
// is rounded for writing.
double datasetValue(DatasetKind kind, double lonDeg, double latDeg);

// Number of columns and rows the reader will compute from the header:
// truncate((max - min)/d + 1.5), 0 when that is not positive.
long datasetColumns(const DatasetRequest& r);
long datasetRows(const DatasetRequest& r);

// The whole file as text (for small grids in tests).
std::string datasetText(const DatasetRequest& r);

// Writes the file; throws std::runtime_error when it cannot be written.
// Large grids are formatted on several threads and written in blocks.
void writeDataset(const std::string& path, const DatasetRequest& r);

// The five datasets of a run, written into dir under the names below, all on
// the same lattice. mantleDepths chooses boundary depths instead of travel-time
// anomalies for the fifth.
struct DatasetSetFiles {
    std::string elevation, heatFlow, seafloorAge, crustalThickness, mantle;
};
DatasetSetFiles writeDatasetSet(const std::string& dir, double lonMin, double lonMax, double latMin,
                                double latMax, double spacing, bool mantleDepths = false);

// The same for any writer: write(path, request) is called once for each of
// the five kinds, with the lattice's request of that kind.
using DatasetWriter = std::function<void(const std::string& path, const DatasetRequest& r)>;
DatasetSetFiles writeDatasetSetWith(const std::string& dir, const DatasetRequest& lattice, bool mantleDepths,
                                    const DatasetWriter& write);

// The decimals a kind's values are written with (0: whole numbers).
int datasetDecimals(DatasetKind kind);

// The kind a command-line name gives (elevation, heat-flow, age, crust,
// travel-time, depth); false for any other name.
bool datasetKindNamed(const std::string& name, DatasetKind& kind);

// The file name used by writeDatasetSet for a kind: elevation.grd, heatflow.grd,
// age.grd, crust.grd, and mantle.grd for either mantle kind.
const char* datasetFileName(DatasetKind kind);

} // namespace lf::tools
