/*
 * Composes the text records with which the parameter reader repeats its input. Each echo function
 * starts a Rec with the carriage-control blank, chains the fields and ends with the caller's
 * description, so the order of the calls fixes the columns. The commentary blocks are private
 * constant arrays, reached from outside through the spans and the view defined after them. Writing
 * the records and checking the values is left to the caller.
 */
#include "params/parameter_echo.h"

#include <array>

#include "common/fields.h"

namespace lf {

namespace {

// The carriage-control blank and eleven more put a single value in columns 13-22.
Rec single() { return Rec(" ").x(11); }

// The declared size must match the entries: one entry too many fails to compile, one too few
// leaves an empty record at the end.
constexpr std::array<std::string_view, 2> titleCaptionLines = {
    " ",
    " [OMIT from iXXX.in] Title of parameter set ="};

constexpr std::array<std::string_view, 10> strategicHeaderLines = {
    " [OMIT from iXXX.in]",
    " [OMIT from iXXX.in] **************************************************",
    " [OMIT from iXXX.in] It is the user's responsibility to input all of the",
    " [OMIT from iXXX.in] following numerical quantities in consistent units,",
    " [OMIT from iXXX.in] such as Systeme International (SI) or cm-g-s (cgs).",
    " [OMIT from iXXX.in] Note that time unit must be the second (hard-coded).",
    " [OMIT from iXXX.in] **************************************************",
    " [OMIT from iXXX.in]",
    " [OMIT from iXXX.in] ========== Strategic parameters (define the real-Earth problem) ======",
    " [OMIT from iXXX.in]"};

// Sent only when some fault has slipped, right after the echo of the coefficient, whose
// description these lines continue.
constexpr std::array<std::string_view, 3> byerlyUsedLines = {
    "            fractional friction reduction on master fault",
    "            (Other faults have less reduction, in proportion to",
    "            their total past offsets)"};

// The codes 0 to 6 are the range that readConvectionLine accepts, so a new code has to be added in
// both places.
constexpr std::array<std::string_view, 7> iConveOptionLines = {
    " [OMIT from iXXX.in]   0 = static (with respect to AF)",
    " [OMIT from iXXX.in]   1 = Varnum and Ostrand (1979) Model II",
    " [OMIT from iXXX.in]   2 = Tessler (1988) Figure 7A-F, *10.",
    " [OMIT from iXXX.in]   3 = KT2002 (Kettle, 2003)",
    " [OMIT from iXXX.in]   4 = KT2002 drags continents; no ocean drag",
    " [OMIT from iXXX.in]   5 = drag on base of subduction forearc only",
    " [OMIT from iXXX.in]   6 = sense & traction from traction pole vectors"};

// "ERR0RS", with a zero, is the program's exact text.
constexpr std::array<std::string_view, 6> okDelVNoteLines = {
    " [OMIT from iXXX.in]   (Such errors may appear in such forms as:",
    " [OMIT from iXXX.in]    1. fictitious basal slip of plate over asthenosphere",
    " [OMIT from iXXX.in]    2. erroneous convergence/divergence at vertical faults",
    " [OMIT from iXXX.in]    3. velocity effect of fictitious viscous compliances",
    " [OMIT from iXXX.in]   HOWEVER, VALUES WHICH ARE TOO SMALL WILL CAUSE ILL-CONDITIONED",
    " [OMIT from iXXX.in]   LINEAR SYSTEMS AND STRESS ERR0RS, AND MAY PREVENT CONVERGENCE!)"};

constexpr std::array<std::string_view, 3> tacticalHeaderLines = {
    " [OMIT from iXXX.in]",
    " [OMIT from iXXX.in] ========== Tactical parameters (How to reach the solution?) ==========",
    " [OMIT from iXXX.in]"};

// One blank and 79 hyphens.
constexpr std::string_view closingText =
    " -------------------------------------------------------------------------------";
static_assert(closingText.size() == 80);

} // namespace

// Constant initialization makes the spans usable from other static initializers, whatever their
// order.
constinit const std::span<const std::string_view> titleCaption = titleCaptionLines;
constinit const std::span<const std::string_view> strategicHeader = strategicHeaderLines;
constinit const std::span<const std::string_view> byerlyUsedTail = byerlyUsedLines;
constinit const std::span<const std::string_view> iConveOptions = iConveOptionLines;
constinit const std::span<const std::string_view> okDelVNotes = okDelVNoteLines;
constinit const std::span<const std::string_view> tacticalHeader = tacticalHeaderLines;
constinit const std::string_view closingLine = closingText;

// With d = 3, 1.25 becomes 1.250 in columns 18-22, right-justified in its field.
std::string echoFixed(double v, int d, std::string_view text) {
    return single().f(v, 10, d).a(text).str();
}

// p1 has to precede e: 2.3e9 with d = 2 then gives 2.30E+09, not 0.23E+10.
std::string echoExp(double v, int d, std::string_view text) {
    return single().p1().e(v, 10, d).a(text).str();
}

std::string echoInt(int v, std::string_view text) {
    return single().i(v, 10).a(text).str();
}

// The letter T or F stands in column 22, after nine blanks.
std::string echoLogical(bool v, std::string_view text) {
    return single().l(v, 10).a(text).str();
}

// One p1 serves both exponent fields; x(1) keeps column 12 blank between them.
std::string echoPairExp(const Pair& v, int d, std::string_view text) {
    return Rec(" ").p1().e(v[0], 10, d).x(1).e(v[1], 10, d).a(text).str();
}

std::string echoPairFixed(const Pair& v, std::string_view text) {
    return Rec(" ").f(v[0], 10, 0).x(1).f(v[1], 10, 0).a(text).str();
}

// p1 comes after the F field, because in a Fortran format 1P would multiply that value by ten;
// 1412 and 6.1e-4 give 1412. and 6.10E-04.
std::string echoAdiabat(double tAdiab, double gradie, std::string_view text) {
    return Rec(" ").f(tAdiab, 10, 0).x(1).p1().e(gradie, 10, 2).a(text).str();
}

} // namespace lf
