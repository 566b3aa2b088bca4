#pragma once
// What a run says about each gridded dataset it has read: a one-line note
// (unit, file, size, range of the values, and for the mantle dataset the kind
// taken and why), and "check:" lines for values that are implausible for what
// the unit should hold. A check never stops the run.
#include <cstddef>
#include <string>
#include <vector>

#include "common/data_grid.h"

namespace lf {

// What a dataset unit holds.
enum class DatasetRole { Elevation, HeatFlow, SeafloorAge, CrustalThickness, Mantle };

// The role of units 3, 4, 7, 11 and 12; Elevation for any other.
DatasetRole datasetRoleOfUnit(int unit);
// "elevations", "heat-flow", "ages of seafloor", "crustal thickness", "mantle dataset".
const char* datasetRoleName(DatasetRole role);

// The facts of one dataset, gathered in one pass over its values.
struct DatasetSummary {
    DatasetRole role = DatasetRole::Elevation;
    int unit = 0;
    std::string path, format, variable, units, registration;
    int nLon = 0, nLat = 0;
    std::size_t count = 0;     // nLon x nLat
    std::size_t missing = 0;   // values that are missing (never in a text dataset)
    std::size_t present = 0;   // count - missing
    double min = 0, max = 0;   // over the values present; 0 when there are none
    // Values present beyond the thresholds the checks use.
    std::size_t belowZero = 0, aboveOne = 0, below200 = 0, below1000 = 0;
    int mantleGridKind = 0;    // the mantle dataset: the kind taken (1 or 2); 0 for the others
    std::vector<std::string> checks;   // the likely mistakes, each a sentence without the unit
};

// One pass over the values (missing ones left out), then the checks. For the
// mantle dataset, mantleGridKind is the kind the run has taken.
DatasetSummary summarizeDataset(const DataGrid& g, DatasetRole role, int mantleGridKind = 0);

// The note line and the check lines, each without a line end.
std::string datasetNote(const DatasetSummary& s);
std::vector<std::string> datasetCheckLines(const DatasetSummary& s);

} // namespace lf
