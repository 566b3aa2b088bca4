#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/data_grid.h"

namespace lf {

// How the values of a dataset stored on a regular longitude-latitude lattice,
// in whatever order of rows and columns, become a DataGrid: rows from north to
// south, columns from west to east, the first column repeated at the east end
// of a grid that goes round the whole circle. The netCDF reader and the Python
// module's arrays both come this way.

// What a coordinate is, by its name, its units and its standard_name: units
// degrees_east or degrees_north (and their spellings) say it; with no units or
// plain degrees, the names lon/longitude/x and lat/latitude/y do; other units
// are not degrees (a projected grid). None is left for the caller (a
// dimension without coordinate values).
enum class Axis { None, Longitude, Latitude, NotDegrees, Unknown };
Axis axisOf(const std::string& name, const std::string& units, const std::string& standardName);

// The first and last coordinate values and the spacing (last - first)/(n - 1).
struct Spacing {
    double first = 0, last = 0, step = 0;
};

// Checks the coordinate values x of one axis: numbers of degrees (finite,
// within 1e4), changing, evenly spaced to 1 part in a million. Returns the
// refusal, or "" with the spacing in s. what names the axis as the start of a
// sentence ("the longitudes \"lon\" of variable \"z\"").
std::string spacingRefusal(std::span<const double> x, const std::string& what, Spacing& s);

// "" when a grid of rows x n values can be held and sampled, else the refusal;
// theVar names the values as the start of a sentence.
std::string latticeSizeRefusal(std::size_t rows, std::size_t n, const std::string& theVar);

// Where the values stand: the rows of latitude and the columns of longitude,
// their spacings, and how the stored order differs from the grid's.
struct Layout {
    std::size_t rows = 0, n = 0;   // the stored rows and columns
    std::size_t out = 0;           // the grid's columns: n, or n + 1 when the circle is closed
    Spacing lat{}, lon{};
    bool southUp = false, eastToWest = false;

    // The stored row and column of the grid's row and column (0-based); the
    // repeated seam column is the first stored one again.
    std::size_t storedRow(std::size_t gridRow) const { return southUp ? rows - 1 - gridRow : gridRow; }
    std::size_t storedColumn(std::size_t gridColumn) const {
        const std::size_t j = gridColumn == n ? 0 : gridColumn;
        return eastToWest ? n - 1 - j : j;
    }
};
Layout layoutOf(const Spacing& lat, const Spacing& lon, std::size_t rows, std::size_t n);

// The grid's nodes from the layout (lonMin ... nLat of g, and l.out). A grid
// around the whole circle without its first column repeated gets it again at
// the east end, so that sampling across the seam interpolates.
void placeNodes(Layout& l, DataGrid& g);

// How the raw values become the grid's values.
struct Unpacking {
    ValueType type = ValueType::Float64;
    bool packed = false;
    double scale = 1.0, offset = 0.0;
    std::vector<double> fills;   // raw values that mark a missing value
};

// Of the raw 16-bit values that mark missing ones, the first is kept as the
// grid's fill value (with the unpacking of g); the others are returned, to be
// turned into it.
std::vector<std::int16_t> fills16(const Unpacking& u, DataGrid& g);

inline constexpr std::size_t noBadValue = static_cast<std::size_t>(-1);

// Puts blocks of whole stored rows into the grid's order, marks the missing
// values (NaN in floating-point types, the fill value in 16-bit ones) and
// unpacks the rest, and copies the seam column.
struct RowArranger {
    const Layout& l;
    const Unpacking& u;
    const DataGrid& g;
    std::vector<std::int16_t> also;   // the other raw 16-bit fill values
    std::vector<float> fills32;
    std::size_t es = bytesPerValue(u.type);
    std::vector<unsigned char> spare{};   // one row, for turning a block upside down

    RowArranger(const Layout& layout, const Unpacking& unpacking, DataGrid& grid);

    // The first grid row of the stored rows a .. a+k-1 (0-based).
    std::size_t gridRowOf(std::size_t a, std::size_t k) const { return l.southUp ? l.rows - a - k : a; }

    // The k stored rows at block, n values each one after the other as
    // stored, in room for k rows of the grid (l.out values each): spread to
    // the grid's stride, turned round, checked, marked and unpacked. Returns the index (in the block, row by
    // row of n) of a value that cannot be used (infinite, or too large to
    // unpack), or noBadValue; adds the missing values to missing.
    std::size_t arrange(unsigned char* block, std::size_t k, std::size_t& missing);

    // m values gathered from anywhere in the stored rows (nothing to turn
    // round): checked, marked and unpacked as arrange does each value.
    // Returns the index of a value that cannot be used, or noBadValue.
    std::size_t check(unsigned char* values, std::size_t m, std::size_t& missing) const;

    // Of a check of m 16-bit values, only the marking: the values equal to
    // another fill value take the grid's fill. (No 16-bit value is refused;
    // for a caller that counts the missing values itself.)
    void markOtherFills16(unsigned char* values, std::size_t m) const;

    // Whether the grid's type can mark a missing value (a 16-bit grid needs
    // a fill value), and m values at values marked missing, as the checks
    // mark them: for the values of chunks the file never stored.
    bool canMarkMissing() const { return u.type != ValueType::Int16 || g.unpack16.hasFill; }
    void markMissing(unsigned char* values, std::size_t m) const;

    // The stored latitude and longitude of the bad value of the block whose
    // first grid row is row0.
    std::pair<double, double> positionOf(std::size_t row0, std::size_t bad) const;

    // The missing values of the repeated seam column, once all rows are in.
    std::size_t seamMissing() const;
};

} // namespace lf
