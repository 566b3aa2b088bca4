#include "datasets/text_dataset_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "common/free_format.h"
#include "datasets/text_bulk_read.h"
#include "common/run_errors.h"
#include "datasets/dataset_notes.h"
#include "datasets/shortest_number.h"
#include "sys/held_traps.h"

namespace lf {
namespace {

std::string headerText(const char* name, double first, double d, double last) {
    return std::string(name) + " (" + shortestNumber(first) + ", " + shortestNumber(d) + ", " + shortestNumber(last) + ")";
}

// The number of columns or rows, truncate((last - first)/d + 1.5), in double
// precision; a count that comes out zero or negative is 0. A spacing of zero
// or one that is not finite cannot give a count, and a count beyond the 32-bit
// range cannot be held: both are refused, before any division that the run's
// floating-point traps would stop.
int countOf(const InputUnit& u, const char* name, const char* what, double first, double d, double last) {
    auto refuse = [&](const std::string& why) {
        throw IoError(u.unit, u.path, headerText(name, first, d, last) + why);
    };
    if (!std::isfinite(first) || !std::isfinite(d) || !std::isfinite(last) || d == 0.0)
        refuse(": the spacing must be a finite number other than 0");
    // The run traps overflow, so the quotient is first taken in long double,
    // which holds the span of any two doubles and its quotient by any spacing;
    // far out of range it decides alone. Near the range the count is computed
    // in double precision as the formula says.
    const long double span = static_cast<long double>(last) - static_cast<long double>(first);
    const long double quotient = span / static_cast<long double>(d);
    if (quotient >= 4294967296.0L) refuse(std::string(" gives more ") + what + " than a grid can hold");
    if (quotient <= -4.0L) return 0;   // a negative count is 0
    if (std::fabs(span) > static_cast<long double>(std::numeric_limits<double>::max()))
        refuse(": the span from the first to the last number is too large");
    const double q = (last - first) / d + 1.5;
    if (!(q < 2147483648.0)) refuse(std::string(" gives more ") + what + " than a grid can hold");
    return q >= 1.0 ? static_cast<int>(q) : 0;   // the conversion truncates toward zero
}

// One header read; a failure names the header line. The floating-point
// traps are held meanwhile, so that a number too large for a double is an
// unreadable value, as it is among the values, and not a trapped overflow in
// the conversion.
void readHeader(InputUnit& u, const char* name, double& first, double& d, double& last) {
    const sys::HeldTraps held;
    try {
        readFree(u, {first, d, last});
    } catch (const IoError& e) {
        throw IoError(e.unit, e.file, std::string(name) + ": " + e.what_);
    }
}

} // namespace

DataGrid readDataGrid(Units& io, int unit, ValueSummary* summary) {
    InputUnit& u = inputUnit(io, unit);
    DataGrid g;
    g.unit = unit;
    g.file = u.path;

    // Two header reads, each starting on a new line; the rest of the line of
    // each header's third number is not read.
    readHeader(u, "header line 1", g.lonMin, g.dLon, g.lonMax);
    readHeader(u, "header line 2", g.latMin, g.dLat, g.latMax);
    g.nLon = countOf(u, "header line 1", "columns", g.lonMin, g.dLon, g.lonMax);
    g.nLat = countOf(u, "header line 2", "rows", g.latMin, g.dLat, g.latMax);

    // The values at their exact count, allocated once, in the narrowest type
    // that holds every one of them exactly: float when each is exact in float
    // (told while they are read), else double. Null values and values after a
    // slash are 0. The size in bytes of the doubles is computed in 64 bits; a
    // size that overflows is a failed allocation.
    const std::uint64_t rows = static_cast<std::uint64_t>(g.nLat), cols = static_cast<std::uint64_t>(g.nLon);
    const std::uint64_t n = rows * cols;   // at most (2^31 - 1)^2: no overflow
    std::uint64_t bytes = 0;
    const bool overflow = __builtin_mul_overflow(n, std::uint64_t{sizeof(double)}, &bytes) ||
                          bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    const std::string sizeText = std::to_string(g.nLat) + " x " + std::to_string(g.nLon) + " values";
    if (overflow)
        throw IoError(unit, u.path, "cannot allocate " + sizeText + ": the size overflows");

    // The values, row 1 (the northern edge) first, the column index running
    // fastest; kept as they are.
    BulkReadResult r;
    try {
        r = readFreeRealsHeld(u, static_cast<std::size_t>(n), g.values, summary);
    } catch (const std::bad_alloc&) {
        throw IoError(unit, u.path, "cannot allocate " + sizeText + " (" + std::to_string(bytes) + " bytes)");
    }
    const std::string ofN = " of " + std::to_string(n);
    switch (r.status) {
    case BulkReadResult::Ok: break;
    case BulkReadResult::Changed:
        throw IoError(unit, u.path, "the file changed while it was read (it was cut short or written to)");
    case BulkReadResult::EndOfFile:
        throw IoError(unit, u.path, "end of file after " + std::to_string(r.read) + ofN + " values");
    case BulkReadResult::BadToken: {
        const std::uint64_t row = r.read / cols + 1, col = r.read % cols + 1;
        throw IoError(unit, u.path,
                      "value " + std::to_string(r.read + 1) + ofN + " (row " +
                          std::to_string(row) + ", column " + std::to_string(col) + ") is not a number: " +
                          quotedToken(r.token));
    }
    }
    return g;
}

} // namespace lf
