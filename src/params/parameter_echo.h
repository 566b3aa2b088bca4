#pragma once
#include <span>
#include <string>
#include <string_view>

#include "common/parameter_set.h"
#include "common/units.h"

namespace lf {

// Echo lines of the parameter reader, laid out like parameter-file lines:
// after the carriage-control blank, a single value stands in columns 13-22
// and a pair in columns 2-11 and 13-22; the description follows at once.
// Exponent fields carry the 1P scale factor (one non-zero digit before the
// point); F10.0 shows the rounded value with a trailing point.
std::string echoFixed(double v, int d, std::string_view text);   // F10.d
std::string echoExp(double v, int d, std::string_view text);     // 1P,E10.d
std::string echoInt(int v, std::string_view text);               // I10
std::string echoLogical(bool v, std::string_view text);          // L10
std::string echoPairExp(const Pair& v, int d, std::string_view text);   // 1P,E10.d,1X,E10.d
std::string echoPairFixed(const Pair& v, std::string_view text);        // F10.0,1X,F10.0
std::string echoAdiabat(double tAdiab, double gradie, std::string_view text); // F10.0,1X,1P,E10.2

// Fixed commentary blocks of the echo.
extern const std::span<const std::string_view> titleCaption;      // before the title
extern const std::span<const std::string_view> strategicHeader;   // before line 2
extern const std::span<const std::string_view> byerlyUsedTail;    // after the used Byerly line
extern const std::span<const std::string_view> iConveOptions;     // after the iConve line
extern const std::span<const std::string_view> okDelVNotes;       // after the okDelV line
extern const std::span<const std::string_view> tacticalHeader;    // before line 28
extern const std::string_view closingLine;                        // after line 32

} // namespace lf
