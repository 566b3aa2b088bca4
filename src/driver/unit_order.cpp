/*
 * Builds the table of file units once, on the first call, and hands out the same one afterwards.
 * The datasets come from the dataset table, so a change of order there also changes the order of
 * the arguments.
 */
#include "driver/unit_order.h"

#include "common/unit_numbers.h"
#include "datasets/dataset_table.h"

namespace lf {

const std::vector<FileUnitInfo>& fileUnitsInOrderOfUse() {
    static const std::vector<FileUnitInfo> table = [] {
        std::vector<FileUnitInfo> v = {
            {unit::log, "log", {"the detailed log (created or replaced)"}, {unit::log, true}},
            {unit::parameterFile, "parameters", {"the parameter file"}, {unit::parameterFile, false}},
            {unit::inputGrid, "grid", {"the input .feg grid"}, {unit::inputGrid, false}},
        };
        for (const DatasetInfo& d : datasetTable()) v.push_back({d.unit, d.argument, d.usage, {d.unit, false, true}});
        // Added after the loop so that it stays last, however many datasets there are.
        v.push_back({unit::newGrid,
                     "new-grid",
                     {"the new .feg grid (created or replaced)"},
                     {unit::newGrid, true, false, unit::inputGrid}});
        return v;
    }();
    return table;
}

} // namespace lf
