#pragma once
#include <charconv>
#include <string>

namespace lf {

// A value in the shortest form that reads back the same, as the dataset
// notes and the dataset readers' messages show numbers.
inline std::string shortestNumber(double v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

} // namespace lf
