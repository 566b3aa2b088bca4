#pragma once
#include <span>
#include <string_view>

#include "common/parameter_set.h"
#include "common/units.h"

namespace lf {

// Reads the parameter file from inUnit in its fixed order, echoing every value
// to messageUnit before checking it; the first bad value stops the run.
// greatestFaultOffset decides only how Byerly is echoed and whether it is
// checked (checked when it is greater than zero).
ParameterSet readParameterFile(Units& io, int inUnit, int messageUnit,
                               std::span<const std::string_view> plateNames,
                               double greatestFaultOffset);

} // namespace lf
