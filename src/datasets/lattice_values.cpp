/*
 * Takes a stored lattice from its coordinate values to grid-ordered, checked data. The coordinate
 * checks return a refusal as text, empty when all is well, and yield the signed spacings that
 * layoutOf turns into a Layout. placeNodes must then fix the grid's width before a RowArranger is
 * put to work, because the row stride comes from it. The arranger holds references to the layout,
 * the unpacking and the grid, rewrites raw values in place block by block, and reports a bad value
 * as an index that positionOf turns back into coordinates. Missing values are counted without the
 * repeated seam column, which seamMissing adds once all rows are in.
 */
#include "datasets/lattice_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "datasets/shortest_number.h"
#include "sys/float_bits.h"

namespace lf {
namespace {

// Only the ASCII letters change, whatever the locale; other bytes, UTF-8 sequences among them,
// pass through as they are.
std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return s;
}

// Exponent bits all set and the top fraction bit set: a quiet NaN, which later arithmetic passes
// on without raising an invalid-operation fault.
constexpr std::uint32_t quietNaN32 = 0x7fc00000u;
constexpr std::uint64_t quietNaN64 = 0x7ff8000000000000ull;

// How many of p[0..n) equal v; 8 at a time where the processor offers it.
std::size_t countEqual(const std::int16_t* p, std::size_t n, std::int16_t v) {
    std::size_t count = 0, j = 0;
#ifdef __SSE2__
    const __m128i want = _mm_set1_epi16(v), ones = _mm_set1_epi16(1);
    while (n - j >= 8) {
        // Each 16-bit lane counts at most 32767 matches before it is summed.
        const std::size_t stop = j + std::min<std::size_t>((n - j) / 8, 32767) * 8;
        __m128i lanes = _mm_setzero_si128();
        for (; j < stop; j += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
            // A match compares as all ones, which is -1, so subtracting the mask adds 1 to that
            // lane.
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(x, want));
        }
        alignas(16) std::int32_t sums[4];
        // Multiplying by ones and adding neighbours widens the eight 16-bit counts to four 32-bit
        // sums, which cannot overflow.
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(lanes, ones));
        count += static_cast<std::size_t>(sums[0]) + static_cast<std::size_t>(sums[1]) +
                 static_cast<std::size_t>(sums[2]) + static_cast<std::size_t>(sums[3]);
    }
#endif
    for (; j < n; ++j) count += p[j] == v;
    return count;
}

// Each scan checks one block of rows (k rows of width n at stride out, in the
// grid's order) and counts or marks its missing values; the scans of floating
// values return the index (in the block) of a value that cannot be used, or
// noBadValue. Every 16-bit value can be used, so scanInt16 only marks and counts.
// The values of a 16-bit row equal to another fill value take the fill.
void markOtherFills(std::int16_t* row, std::size_t n, std::int16_t fill, const std::vector<std::int16_t>& also) {
    if (also.empty()) return;
    std::size_t j = 0;
#ifdef __SSE2__
    // Eight at a time: each lane equal to another fill value takes the fill.
    const __m128i to = _mm_set1_epi16(fill);
    for (; n - j >= 8; j += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
        for (const std::int16_t a : also) {
            const __m128i hit = _mm_cmpeq_epi16(x, _mm_set1_epi16(a));
            // Blend by mask: lanes that hit take the fill, the others keep their value.
            x = _mm_or_si128(_mm_andnot_si128(hit, x), _mm_and_si128(hit, to));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), x);
    }
#endif
    for (; j < n; ++j)
        for (const std::int16_t a : also)
            if (row[j] == a) row[j] = fill;
}

// Other fills are folded into the one fill before counting, so a single comparison finds every
// missing value. Without a fill, also is empty too, as fills16 adds to it only after a fill is
// set, and the row stays untouched.
void scanInt16(std::int16_t* p, std::size_t k, std::size_t n, std::size_t out, bool hasFill, std::int16_t fill,
               const std::vector<std::int16_t>& also, std::size_t& missing) {
    for (std::size_t r = 0; r < k; ++r) {
        std::int16_t* row = p + r * out;
        markOtherFills(row, n, fill, also);
        if (hasFill) missing += countEqual(row, n, fill);
    }
}

// The quiet NaN of the type, as bits (copied in, never computed).
template <class T>
auto quietNaNBits() {
    if constexpr (sizeof(T) == 4) return quietNaN32;
    else return quietNaN64;
}

// One scan for both floating types: a NaN or a fill value is missing (made a
// quiet NaN), an infinity cannot be used, and a packed double is unpacked
// (given its unpacking), a raw value beyond what unpacks within half the
// largest double being one that cannot be used.
template <class T>
std::size_t scanFloats(T* p, std::size_t k, std::size_t n, std::size_t out, const std::vector<T>& fills,
                       const Unpacking* packing, std::size_t& missing) {
    const auto nanBits = quietNaNBits<T>();
    [[maybe_unused]] const bool packed = packing != nullptr && packing->packed;
    // Keeps |raw * scale| + |offset| within half the largest double, so unpacking cannot overflow.
    // Dividing by at least 1 keeps the limit itself finite for small scales: a scale of 10 gives
    // about max/20, a scale of 0.1 about max/2.
    [[maybe_unused]] const double limit =
        packed ? (std::numeric_limits<double>::max() / 2 - std::fabs(packing->offset)) / std::max(std::fabs(packing->scale), 1.0)
               : 0.0;
    for (std::size_t r = 0; r < k; ++r) {
        T* row = p + r * out;
        for (std::size_t j = 0; j < n; ++j) {
            if (!sys::isFinite(row[j])) {
                // The index counts n values a row, not the stride out, as positionOf expects. The
                // scan stops here, leaving the later values unmarked and uncounted.
                if (sys::isInfinite(row[j])) return r * n + j;
                std::memcpy(&row[j], &nanBits, sizeof nanBits);
                ++missing;
                continue;
            }
            bool isFill = false;
            // Fills are raw values, so they are compared before the scale and offset are applied.
            for (const T f : fills) isFill |= row[j] == f;
            if (isFill) {
                std::memcpy(&row[j], &nanBits, sizeof nanBits);
                ++missing;
            } else if constexpr (std::is_same_v<T, double>) {
                if (packed) {
                    if (!(std::fabs(row[j]) <= limit)) return r * n + j;
                    row[j] = row[j] * packing->scale + packing->offset;
                }
            }
        }
    }
    return noBadValue;
}

} // namespace

// Units decide before names: a coordinate "x" in degrees_north is a latitude, while "x" in metres
// is NotDegrees. Names count only for empty or plain degree units, and longitude wins when the
// name and the standard name disagree.
Axis axisOf(const std::string& coordName, const std::string& coordUnits, const std::string& standardName) {
    const std::string units = lower(coordUnits), name = lower(coordName), standard = lower(standardName);
    const bool lonName = name == "lon" || name == "longitude" || name == "x" || standard == "longitude";
    const bool latName = name == "lat" || name == "latitude" || name == "y" || standard == "latitude";
    for (const char* u : {"degrees_east", "degree_east", "degrees_e", "degree_e", "degreese", "degreee"})
        if (units == u) return Axis::Longitude;
    for (const char* u : {"degrees_north", "degree_north", "degrees_n", "degree_n", "degreesn", "degreen"})
        if (units == u) return Axis::Latitude;
    if (units.empty() || units == "degrees" || units == "degree" || units == "deg")
        return lonName ? Axis::Longitude : latName ? Axis::Latitude : Axis::Unknown;
    return Axis::NotDegrees;
}

std::string spacingRefusal(std::span<const double> x, const std::string& what, Spacing& s) {
    const std::size_t n = x.size();
    for (std::size_t k = 0; k < n; ++k) {
        const bool finite = sys::isFinite(x[k]);
        // Written as a negated <= so that anything which does not compare as within the range is
        // refused.
        if (!finite || !(std::fabs(x[k]) <= 1e4))
            return what + " holds a value that is not a number of degrees: value " + std::to_string(k + 1) +
                   (finite ? " is " + shortestNumber(x[k]) : " is not finite");
    }
    // Returning here also avoids a division by zero below and, for no values at all, a read
    // outside x; s is left as it was.
    if (n < 2) return "";   // refused by the size of the lattice
    const double step = (x[n - 1] - x[0]) / static_cast<double>(n - 1);
    if (step == 0.0) return what + " do not change from " + shortestNumber(x[0]);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double d = x[k + 1] - x[k];
        // Each step is held against the average, so longitudes that wrap inside the array are
        // refused: 358, 359, 0, 1 average -119, and the first step is 1. The sign of the step is
        // kept, since layoutOf reads the stored direction from it.
        if (std::fabs(d - step) > 1e-6 * std::fabs(step))
            return what + " are not evenly spaced: from value " + std::to_string(k + 1) + " to " +
                   std::to_string(k + 2) + " the step is " + shortestNumber(d) + ", against " + shortestNumber(step) +
                   " on average (resample the grid onto evenly spaced longitudes and latitudes first)";
    }
    s = {x[0], x[n - 1], step};
    return "";
}

std::string latticeSizeRefusal(std::size_t rows, std::size_t n, const std::string& theVar) {
    if (rows < 2 || n < 2)
        return theVar + " has " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " and " +
               std::to_string(n) + (n == 1 ? " column" : " columns") + ": at least 2 of each are needed";
    // Columns stop one short of INT_MAX because placeNodes may add the seam column and then stores
    // the width in an int.
    if (rows > static_cast<std::size_t>(INT_MAX) || n >= static_cast<std::size_t>(INT_MAX))
        return theVar + " has more rows or columns than a grid can hold";
    return "";
}

// Leaves out at 0: placeNodes has to set it before the layout can serve as a stride.
Layout layoutOf(const Spacing& lat, const Spacing& lon, std::size_t rows, std::size_t n) {
    Layout l;
    l.lat = lat;
    l.lon = lon;
    l.rows = rows;
    l.n = n;
    l.southUp = lat.step > 0;
    l.eastToWest = lon.step < 0;
    return l;
}

void placeNodes(Layout& l, DataGrid& g) {
    g.dLat = std::fabs(l.lat.step);
    g.latMax = l.southUp ? l.lat.last : l.lat.first;
    g.latMin = l.southUp ? l.lat.first : l.lat.last;
    g.nLat = static_cast<int>(l.rows);
    g.dLon = std::fabs(l.lon.step);
    g.lonMin = l.eastToWest ? l.lon.last : l.lon.first;
    g.lonMax = l.eastToWest ? l.lon.first : l.lon.last;
    // 360 columns of 1 degree from 0 to 359 span 360, so out becomes 361 and lonMax 360. With the
    // first column already repeated, 361 columns give 361, beyond the tolerance of 0.00036, and
    // none is added.
    const bool closeCircle = std::fabs(static_cast<double>(l.n) * g.dLon - 360.0) <= 360.0 * 1e-6;
    l.out = closeCircle ? l.n + 1 : l.n;
    if (closeCircle) g.lonMax += g.dLon;
    g.nLon = static_cast<int>(l.out);
}

std::vector<std::int16_t> fills16(const Unpacking& u, DataGrid& g) {
    std::vector<std::int16_t> also;
    if (u.type != ValueType::Int16) return also;
    g.unpack16.scale = u.scale;
    g.unpack16.offset = u.offset;
    for (const double f : u.fills) {
        // A fill outside the 16-bit range, or with a fraction, can equal no raw value and is
        // passed over; the range test also drops NaN before the cast. Fills of -32768, -9999,
        // -9999 and 0.5 give the fill -32768 and also = {-9999}.
        if (!(f >= -32768.0 && f <= 32767.0) || f != std::trunc(f)) continue;
        const auto raw = static_cast<std::int16_t>(f);
        if (!g.unpack16.hasFill) {
            g.unpack16.hasFill = true;
            g.unpack16.fill = raw;
        } else if (raw != g.unpack16.fill && std::find(also.begin(), also.end(), raw) == also.end()) {
            also.push_back(raw);
        }
    }
    return also;
}

// The fill lists and the value size are taken from the unpacking here, so a change to its type or
// fills, such as convertOnUnpacking makes, must come first. The grid receives its 16-bit unpacking
// through fills16; afterwards it is only read.
RowArranger::RowArranger(const Layout& layout, const Unpacking& unpacking, DataGrid& grid)
    : l(layout), u(unpacking), g(grid), also(fills16(unpacking, grid)) {
    if (u.type == ValueType::Float32)
        for (const double f : u.fills) fills32.push_back(static_cast<float>(f));
    spare.resize(l.n * es);
}

// Works in place on raw values, so a block may pass through only once: a second pass would unpack
// packed doubles again.
std::size_t RowArranger::arrange(unsigned char* block, std::size_t k, std::size_t& missing) {
    const std::size_t n = l.n, out = l.out;
    if (out != n)
        for (std::size_t q = k; q-- > 1;) std::memmove(block + q * out * es, block + q * n * es, n * es);
    if (l.eastToWest)
        for (std::size_t q = 0; q < k; ++q) {
            unsigned char* row = block + q * out * es;
            for (std::size_t j = 0; j < n / 2; ++j) {
                unsigned char* x = row + j * es;
                std::swap_ranges(x, x + es, row + (n - 1 - j) * es);
            }
        }
    if (l.southUp)
        for (std::size_t q = 0; q < k / 2; ++q) {
            unsigned char* x = block + q * out * es;
            unsigned char* y = block + (k - 1 - q) * out * es;
            std::memcpy(spare.data(), x, n * es);
            std::memcpy(x, y, n * es);
            std::memcpy(y, spare.data(), n * es);
        }
    // Scanned after the turning, so a bad index is in grid order, as positionOf needs.
    std::size_t bad = noBadValue;
    switch (u.type) {
    case ValueType::Int16:
        scanInt16(reinterpret_cast<std::int16_t*>(block), k, n, out, g.unpack16.hasFill, g.unpack16.fill, also, missing);
        break;
    case ValueType::Float32:
        bad = scanFloats(reinterpret_cast<float*>(block), k, n, out, fills32, nullptr, missing);
        break;
    case ValueType::Float64:
        bad = scanFloats(reinterpret_cast<double*>(block), k, n, out, u.fills, &u, missing);
        break;
    }
    // Copied last, so the seam takes the marked and unpacked value and is not counted in missing.
    if (out != n)
        for (std::size_t q = 0; q < k; ++q) std::memcpy(block + (q * out + n) * es, block + q * out * es, es);
    return bad;
}

void RowArranger::markOtherFills16(unsigned char* values, std::size_t m) const {
    markOtherFills(reinterpret_cast<std::int16_t*>(values), m, g.unpack16.fill, also);
}

// The values are treated as one row of m. The index returned is a place among the gathered values,
// so it is not one for positionOf.
std::size_t RowArranger::check(unsigned char* values, std::size_t m, std::size_t& missing) const {
    switch (u.type) {
    case ValueType::Int16:
        scanInt16(reinterpret_cast<std::int16_t*>(values), 1, m, m, g.unpack16.hasFill, g.unpack16.fill, also, missing);
        return noBadValue;
    case ValueType::Float32: return scanFloats(reinterpret_cast<float*>(values), 1, m, m, fills32, nullptr, missing);
    case ValueType::Float64: break;
    }
    return scanFloats(reinterpret_cast<double*>(values), 1, m, m, u.fills, &u, missing);
}

void RowArranger::markMissing(unsigned char* values, std::size_t m) const {
    switch (u.type) {
    case ValueType::Int16:
        // Writes the fill even when the grid has none, so canMarkMissing must be asked first.
        for (std::size_t q = 0; q < m; ++q) std::memcpy(values + q * 2, &g.unpack16.fill, 2);
        return;
    case ValueType::Float32:
        for (std::size_t q = 0; q < m; ++q) std::memcpy(values + q * 4, &quietNaN32, 4);
        return;
    case ValueType::Float64: break;
    }
    for (std::size_t q = 0; q < m; ++q) std::memcpy(values + q * 8, &quietNaN64, 8);
}

// Undoes the turning of arrange. With 10 rows stored south up, row0 = 5 and bad = 2n + 3 give grid
// row 7, stored row 2. The position comes from the first value and the average step, not from the
// stored coordinate.
std::pair<double, double> RowArranger::positionOf(std::size_t row0, std::size_t bad) const {
    const std::size_t gridRow = row0 + bad / l.n, j = bad % l.n;
    const std::size_t fileRow = l.southUp ? l.rows - 1 - gridRow : gridRow;
    const std::size_t fileCol = l.eastToWest ? l.n - 1 - j : j;
    return {l.lat.first + static_cast<double>(fileRow) * l.lat.step,
            l.lon.first + static_cast<double>(fileCol) * l.lon.step};
}

std::size_t RowArranger::seamMissing() const {
    std::size_t m = 0;
    if (l.out != l.n)
        for (std::size_t i = 0; i < l.rows; ++i) m += g.missingAt(i * l.out + l.n);
    return m;
}

} // namespace lf
