#pragma once
// The five gridded datasets of a run, named once: the unit each is read from,
// what it holds, how the run announces it and the usage text describes it,
// its keyword in the Python module, the units a netCDF file may give for it, the thresholds its checks count
// values beyond. Its order is that of the roles. The driver's
// reading loop, the notes and checks, the usage text and the report read it.
#include <array>
#include <string_view>
#include <vector>

#include "common/data_grid.h"
#include "common/run_datasets.h"
#include "common/unit_numbers.h"
#include "datasets/value_summary.h"

namespace lf {

// The five datasets of a run, once read, by role.
using DatasetGrids = std::array<DataGrid, datasetCount>;

// A unit as the checks expect it: as shown, the spellings of a units
// attribute taken for it as they stand (in the one spelling of normalUnits:
// lower case, without blanks, stars, carets, points, brackets and
// underscores), and the unit as a file declares it, which other declared
// units are converted to (read with "a" as the annum for ages).
struct ExpectedUnit {
    const char* shown;
    std::vector<std::string_view> spellings;
    const char* declared;
};

struct DatasetInfo {
    int unit;
    DatasetRole role;
    const char* name;                               // "elevations", "heat-flow", ...
    const char* keyword;                            // the Python module's keyword: "elevation", "heat_flow", ...
    const char* argument;                           // its name in the usage's synopsis: "elevation", "heat-flow", ...
    std::vector<std::string_view> announcement;     // lines on the screen before it is read
    std::vector<std::string_view> usage;            // what the usage text says of its unit, line by line
    ExpectedUnit expected;                          // the unit of its values (the mantle: boundary depths)
    ExpectedUnit expectedTravelTime;                // the mantle dataset taken as travel-time anomalies
    ValueCuts cuts;                                 // what its checks count values beyond
};

// The five, in the order the run reads them.
const std::array<DatasetInfo, 5>& datasetTable();

// The entry of a role, and of a unit (nullptr for a unit that is no dataset).
const DatasetInfo& datasetInfo(DatasetRole role);
const DatasetInfo* datasetInfoOfUnit(int unit);

} // namespace lf
