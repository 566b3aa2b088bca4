/*
 * Holds the fixed facts of the five gridded datasets in one table and finds an entry by role or by
 * unit number. The table is built once, on first use, and the lookups hand out references and
 * pointers into it rather than copies. An entry's position must equal the value of its role, as
 * datasetInfo indexes by it.
 */
#include "datasets/dataset_table.h"

#include <limits>

#include "common/limits.h"

namespace lf {
namespace {

// No number lies below minus infinity or above plus infinity, so a cut set to one of these counts
// nothing.
constexpr double none = std::numeric_limits<double>::infinity();

// Spellings are in the reduced form that units are compared in: lower case, without blanks.
std::vector<std::string_view> metres() { return {"m", "meter", "meters", "metre", "metres"}; }

} // namespace

const std::array<DatasetInfo, 5>& datasetTable() {
    // The last braces of an entry are the cuts in the order low, high, top: {0.0, -none, 1.0}
    // counts values below 0 and above 1 and leaves the middle count at zero.
    static const std::array<DatasetInfo, 5> table = {{
        {unit::elevationData,
         DatasetRole::Elevation,
         "elevations",
         "elevation",
         "elevation",
         {" Attempting to read gridded elevations:"},
         {"gridded elevations (m, + above sea level)"},
         {"m", metres(), "m"},
         {},
         {}},
        {unit::heatFlowData,
         DatasetRole::HeatFlow,
         "heat-flow",
         "heat_flow",
         "heat-flow",
         {" Attempting to read gridded heat-flow:"},
         {"gridded heat-flow (W/m**2, not mW/m**2)"},
         {"W/m**2", {"w/m2", "wm-2", "w/m/m", "watt/m2", "watts/m2", "wattm-2", "wattsm-2"}, "W m-2"},
         {},
         // Values below 0 and above 1 W/m**2.
         {0.0, -none, 1.0}},
        {unit::seafloorAgeData,
         DatasetRole::SeafloorAge,
         "ages of seafloor",
         "age",
         "ages",
         {" Attempting to read gridded ages of seafloor:"},
         {"gridded ages of the seafloor (Ma; 200 or more means unknown)"},
         {"Ma", {"ma", "myr", "myrs", "my", "mya", "millionyears", "millionsofyears", "millionyearsago"}, "Ma"},
         {},
         // Negative ages, and ages below 200 Ma (known ones).
         {0.0, unknownSeafloorAge, none}},
        {unit::crustData,
         DatasetRole::CrustalThickness,
         "crustal thickness",
         "crust",
         "crust",
         {" Attempting to read gridded crustal thickness:"},
         {"gridded crustal thickness (m)"},
         {"m", metres(), "m"},
         {},
         // Thicknesses below 1000 m.
         {-none, 1000.0, none}},
        {unit::mantleData,
         DatasetRole::Mantle,
         "mantle dataset",
         "mantle",
         "mantle",
         {" Attempting to read gridded S-wave travel-time", "    anomalies (in the upper mantle):",
          " OR depths (below sea level, in + meters)", "    to the Lithosphere/Asthenosphere Boundary:"},
         {"gridded S-wave travel-time anomalies (s) or depths of the",
          "lithosphere/asthenosphere boundary (m, + below sea level)"},
         {"m", metres(), "m"},
         {"s", {"s", "sec", "secs", "second", "seconds"}, "s"},
         {}},
    }};
    return table;
}

// The index is not checked, so role must be one of the five.
const DatasetInfo& datasetInfo(DatasetRole role) {
    // The table is in the order of the roles.
    return datasetTable()[static_cast<std::size_t>(role)];
}

// The pointer refers to the static table: it stays valid for the run and is not the caller's to
// delete.
const DatasetInfo* datasetInfoOfUnit(int unit) {
    for (const DatasetInfo& d : datasetTable())
        if (d.unit == unit) return &d;
    return nullptr;
}

} // namespace lf
