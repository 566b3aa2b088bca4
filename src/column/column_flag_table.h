#pragma once
// The ten flags of a column solution, named once: the member of ColumnFlags,
// the group the run's summary and report count it in, its key in the report,
// its name in the Python module and the bit it takes in the module's flags,
// and the text of the summary that counts it. The tally, the summary, the
// report and the module loop over this table.
#include <array>
#include <cstddef>

#include "column/assign.h"
#include "common/limits.h"

namespace lf {

enum class FlagGroup { Warning, Error, Limit };

struct ColumnFlagInfo {
    bool ColumnFlags::*member;
    FlagGroup group;
    const char* reportKey;     // the key of its count in the report's group
    const char* pythonName;    // lithfill.FLAGS
    unsigned bit;              // its bit in the module's flags (the order of lithfill.FLAGS)
    // The summary: a warning or an error is counted as "N text"; a limit as
    // "text N", its text after "; " or, continuing the quantity before, after
    // ", ". A limit with a bound names it after the text: " +-" or " " before
    // the bound, and its unit after.
    const char* summaryText;
    bool continues = false;
    const char* boundLead = nullptr;
    double bound = 0.0;
    const char* boundUnit = nullptr;
};

inline constexpr std::size_t columnFlagCount = 10;

// In the order of the summary and the report.
inline constexpr std::array<ColumnFlagInfo, columnFlagCount> columnFlagTable = {{
    {&ColumnFlags::outsideFar, FlagGroup::Warning, "farOutsideDataGrids", "outside_far", 0, "far outside data grid(s)"},
    {&ColumnFlags::outsideSlightly, FlagGroup::Warning, "slightlyOutsideDataGrids", "outside_slightly", 1,
     "slightly outside data grid(s)"},
    {&ColumnFlags::notIsostatic, FlagGroup::Error, "notIsostaticWithRise", "not_isostatic", 2, "not isostatic with rise"},
    {&ColumnFlags::noAdiabat, FlagGroup::Error, "notConnectingToAdiabat", "no_adiabat", 3,
     "not connecting to the asthenosphere adiabat"},
    {&ColumnFlags::heatFlowAtLower, FlagGroup::Limit, "heatFlowLower", "heat_flow_at_lower", 4, "heat-flow lower"},
    {&ColumnFlags::heatFlowAtUpper, FlagGroup::Limit, "heatFlowUpper", "heat_flow_at_upper", 5, "upper", true},
    {&ColumnFlags::crustAtLower, FlagGroup::Limit, "crustalThicknessLower", "crust_at_lower", 6, "crustal thickness lower"},
    {&ColumnFlags::crustAtUpper, FlagGroup::Limit, "crustalThicknessUpper", "crust_at_upper", 7, "upper", true},
    {&ColumnFlags::chemicalAtLimit, FlagGroup::Limit, "chemicalDensity", "chemical_at_limit", 9, "chemical density", false,
     " +-", chemMax, " kg/m**3"},
    {&ColumnFlags::lithosphereAtLimit, FlagGroup::Limit, "lithosphereThickness", "lithosphere_at_limit", 8,
     "total lithosphere thickness", false, " ", zLMax, " m"},
}};

// The index in the table of a flag.
constexpr std::size_t columnFlagIndex(bool ColumnFlags::*member) {
    for (std::size_t i = 0; i < columnFlagCount; ++i)
        if (columnFlagTable[i].member == member) return i;
    return columnFlagCount;
}

} // namespace lf
