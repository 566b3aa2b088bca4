#pragma once
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "common/units.h"

namespace lf {

// Free-format (list-directed) reading. Values are separated by blanks, commas
// or line ends; a read starts on a new line and takes as many lines as it
// needs; whatever follows its last value on that line is ignored. A slash ends
// the values early and leaves the remaining targets unchanged; two commas with
// nothing between them leave that target unchanged. Numbers may have a sign, a
// decimal point and an exponent written with E or D in either case. A logical
// begins with T or F (either case), optionally after a point. A repeat count
// r*value gives r values, r* gives r null values. A token that cannot be read
// as the value wanted, or an end of file, is an IoError naming the unit.
struct FreeTarget {
    enum Kind { Int, Real, Logical } kind = Real;
    void* p = nullptr;
    FreeTarget() = default;
    FreeTarget(int& v) : kind(Int), p(&v) {}
    FreeTarget(double& v) : kind(Real), p(&v) {}
    FreeTarget(bool& v) : kind(Logical), p(&v) {}
};

// One read from an input unit.
void readFree(InputUnit& u, std::initializer_list<FreeTarget> targets);
void readFree(InputUnit& u, std::span<const FreeTarget> targets);

// One read from a text (an internal read of a record already read from u;
// u names the unit and file in error reports). Running past the end of the
// text is an IoError.
void readFreeText(std::string_view text, const InputUnit& u, std::initializer_list<FreeTarget> targets);
void readFreeText(std::string_view text, const InputUnit& u, std::span<const FreeTarget> targets);

// Parses one token as a number of the free format (sign, digits, point, E or D
// exponent); false when it is not one. Values too large for a double are not
// numbers; values too small become zero.
bool parseReal(std::string_view token, double& v);
bool parseInt(std::string_view token, int& v);

} // namespace lf
