#pragma once
#include <string_view>

namespace lf {

// The program's version, as the banner and --version show it.
inline constexpr std::string_view programVersion = "version of 10 December 2022";

// The same version as a release number (year.month.day), for --version and the
// Python package's metadata (setup.py reads this line).
inline constexpr std::string_view releaseNumber = "2022.12.10";

} // namespace lf
