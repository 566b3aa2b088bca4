#pragma once
#include <string>

namespace lf::map {

// The whole of a file as text; empty when it cannot be read (the messages of
// gmt and of the grid reader that a map run quotes when a step fails).
std::string slurp(const std::string& path);

} // namespace lf::map
