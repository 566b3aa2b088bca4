#pragma once
#include <initializer_list>
#include <span>
#include <string_view>

#include "common/units.h"

namespace lf {

// The two headers of a rejected parameter: every check but the iConve code
// uses the first.
inline constexpr std::string_view parameterErrorHeader = " *** ERROR in parameter input file: ***";
inline constexpr std::string_view inputParameterErrorHeader = " *** ERROR in input parameter file: ***";

// Reports a rejected parameter and stops the run: the block (an empty line,
// the header, the message lines) goes first to the console (unit 6), then to
// the message unit, so with unit 6 on the console it is seen twice.
[[noreturn]] void rejectParameter(Units& io, int messageUnit, std::string_view header,
                                  std::span<const std::string_view> lines);
[[noreturn]] void rejectParameter(Units& io, int messageUnit, std::string_view header,
                                  std::initializer_list<std::string_view> lines);
[[noreturn]] void rejectParameter(Units& io, int messageUnit,
                                  std::initializer_list<std::string_view> lines);

// A pltRef that is none of the plate codes: the block lists every code, 26 to
// a line, each followed by one blank.
[[noreturn]] void rejectPlateCode(Units& io, int messageUnit,
                                  std::span<const std::string_view> plateNames);

// The parameter file is missing, empty, or ends (or holds no readable value)
// before its second line has been read: a console-only message, then the stop.
[[noreturn]] void stopParameterFileUnreadable(Units& io);

} // namespace lf
