#pragma once
#include <string_view>

namespace lf {

// The program's version, as the banner and --version show it.
inline constexpr std::string_view programVersion = "version of 10 December 2022";

} // namespace lf
