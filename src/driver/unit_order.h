#pragma once
// The file units in the order of their first use, which is the order in
// which they take the command-line arguments: the run binds them in this
// order, and the usage text (--help) and the man page list them in it.
#include <string_view>
#include <vector>

#include "common/unit_files.h"

namespace lf {

struct FileUnitInfo {
    int unit;
    std::string_view argument;                 // its name in the usage's synopsis: "log", "parameters", ...
    std::vector<std::string_view> usage;       // what the usage text says of it, line by line
    UnitUse use;                               // how the run binds it
};

// The nine, in order: the log, the parameter file, the input grid, the five
// datasets (from the dataset table), the new grid. The new grid may be
// written over the grid it was read from (the input is read whole before
// anything is written).
const std::vector<FileUnitInfo>& fileUnitsInOrderOfUse();

} // namespace lf
