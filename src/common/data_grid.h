#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lf {

// How a dataset's values are held in memory: the narrowest type that holds
// every value exactly. Sampling reads them through DataGrid::value, which
// gives the same double whatever the type.
enum class ValueType : std::uint8_t {
    Float64,   // double, as read
    Float32,   // float: every value is exact in float
    Int16,     // packed 16-bit integers: value = raw * scale + offset, in double
};

std::size_t bytesPerValue(ValueType t);

// The values of a dataset: count values of one type in one block, backed by
// huge pages where the system offers them (zeroed or not, as allocated).
struct DataValues {
    ValueType type = ValueType::Float64;
    std::size_t count = 0;
    std::unique_ptr<unsigned char[]> bytes;

    double* float64() { return reinterpret_cast<double*>(bytes.get()); }
    float* float32() { return reinterpret_cast<float*>(bytes.get()); }
    std::int16_t* int16() { return reinterpret_cast<std::int16_t*>(bytes.get()); }
    const double* float64() const { return reinterpret_cast<const double*>(bytes.get()); }
    const float* float32() const { return reinterpret_cast<const float*>(bytes.get()); }
    const std::int16_t* int16() const { return reinterpret_cast<const std::int16_t*>(bytes.get()); }
};

// The one allocator of value arrays. untouchedDataValues gives n values of
// type t not yet written, for a reader that writes every one of them (the
// pages are first touched by the reader's own writes, on its own threads);
// zeroedDataValues gives them all zero. Both throw std::bad_alloc when the
// values cannot be had.
DataValues untouchedDataValues(ValueType t, std::size_t n);
DataValues zeroedDataValues(ValueType t, std::size_t n);

// What kind of file a dataset was read from.
enum class DataFileKind : std::uint8_t {
    Text,               // the program's text format
    NetcdfClassic,      // netCDF-3 classic
    Netcdf64BitOffset,  // netCDF-3 with 64-bit offsets
    Cdf5,               // CDF-5 (64-bit data)
    Netcdf4,            // netCDF-4 (HDF5)
    Netcdf4Classic,     // netCDF-4 restricted to the classic model
    NetcdfOther,        // a netCDF file of a kind not named above
    Memory,             // no file: values on a lattice handed over in memory (the Python module)
    GeoTiff,            // a GeoTIFF, read through GDAL
};

// "text", "netCDF-3 classic", "netCDF-3 64-bit offset", "CDF-5", "netCDF-4",
// "netCDF-4 classic model", "netCDF", "memory", "GeoTIFF": as the notes and the report name it.
const char* dataFileKindName(DataFileKind k);

// How the run takes the mantle dataset, told by the span of its values: the
// number is the one the program's texts and its parameters have always given
// the kind (1 or 2).
enum class MantleKind : std::uint8_t {
    TravelTime = 1,     // S-wave travel-time anomalies of the upper mantle, in s
    BoundaryDepth = 2,  // depths of the lithosphere/asthenosphere boundary, in m
};

inline int mantleKindNumber(MantleKind k) { return static_cast<int>(k); }

// What the reader made of the units a dataset declares (a netCDF units
// attribute, or the units of values handed over in memory).
struct DeclaredUnits {
    enum class Reading : std::uint8_t {
        None,         // no units declared (and a text dataset, which has none)
        AsExpected,   // the unit the role expects: the values are as they are
        Converted,    // another unit of the same kind: the values were converted
        Unreadable,   // text the unit library cannot read: the values are as they are
    };
    Reading reading = Reading::None;
    std::string convertedTo;             // Converted: the unit the values now hold, as files spell it
    double scale = 1.0, offset = 0.0;    // Converted: a declared value times scale plus offset
    std::string whyUnreadable;           // Unreadable: what the unit library said
    // The mantle dataset: the kind of values the declared unit's dimension
    // says (a time, travel-time anomalies; a length, boundary depths).
    bool saysMantleKind = false;
    MantleKind mantleKind = MantleKind::TravelTime;
};

// The four corners of a cell, (i, j), (i, j+1), (i+1, j), (i+1, j+1) in that
// order: each one's value as a double and whether it is missing. A missing
// corner's value is 0, so that no NaN leaves the grid.
struct CellCorners {
    double value[4];
    bool missing[4];
};

// How much of a dataset's file was read to get its values (for the notes).
struct PartRead {
    std::size_t blocksRead = 0, blocks = 0;   // stored blocks read, of all the variable has
    const char* blockName = "chunks";        // "chunks", or "rows" of a contiguous variable
    // Read in bands for the sums over the nodes' parts (area sampling):
    // every value of the blocks read, valuesRead of them, passed through.
    bool inBands = false;
    std::size_t valuesRead = 0;
};

// How 16-bit values are unpacked: a raw value times scale plus offset; fill
// is the raw value that marks a missing one, when hasFill.
struct Int16Unpacking {
    double scale = 1.0, offset = 0.0;
    bool hasFill = false;
    std::int16_t fill = 0;

    double value(std::int16_t raw) const { return static_cast<double>(raw) * scale + offset; }
    bool missing(std::int16_t raw) const { return hasFill && raw == fill; }
};

// The lattice of a gridded dataset, in degrees: nLon columns from lonMin to
// lonMax dLon apart, nLat rows from latMin to latMax dLat apart.
struct GridFrame {
    double lonMin = 0, dLon = 0, lonMax = 0;
    int nLon = 0;
    double latMin = 0, dLat = 0, latMax = 0;
    int nLat = 0;
};

// One gridded dataset on a regular longitude-latitude lattice. Rows run from
// north (row 1, at latMax) to south, columns from west (column 1, at lonMin) to
// east. The values are held in one of two ways, which only this type knows:
//  - whole: every value, nLat x nLon in one block, allocated once at its exact
//    size when the file is read;
//  - in part (inPart): only the values of the corners that the run's sampling
//    points take, read from the stored blocks that hold them. held lists their
//    indices (row-major, 0-based), ascending, and values holds their values in
//    that order.
// Sampling reads corners through cornersOf, whichever way they are held.
struct DataGrid : GridFrame {
    DataValues values;   // whole: nLat x nLon, row-major, column index fastest; in part: see held
    bool inPart = false;
    std::vector<std::uint64_t> held;   // in part: the indices of the values held, ascending
    PartRead partRead;                 // in part: how much of the file was read

    Int16Unpacking unpack16;   // values of type Int16: their unpacking and missing value

    // Where the grid came from, for reports about it.
    int unit = 0;
    std::string file;
    DataFileKind fileKind = DataFileKind::Text;
    std::string variable;          // netCDF: the variable read; GeoTIFF: "band 1"
    std::string units;             // netCDF: its units attribute, if any
    std::string registration;      // netCDF and GeoTIFF: "gridline" or "pixel"
    std::size_t missingCount = 0;  // values that are missing (never in a text dataset)
    DeclaredUnits declaredUnits;   // what the reader made of units
    std::vector<std::string> lengthOneDimensions;   // netCDF, memory: dimensions of length 1 set aside
    std::vector<std::string> readerChecks;          // likely mistakes the reader saw (each a check's sentence)

    std::size_t count() const {
        return nLat > 0 && nLon > 0 ? static_cast<std::size_t>(nLat) * static_cast<std::size_t>(nLon) : 0;
    }
    std::size_t indexOf(int i, int j) const {
        return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nLon) + static_cast<std::size_t>(j - 1);
    }

    // The k-th value held (0-based; row-major when held whole) as a double. A missing value of a
    // floating-point type is a NaN; test missingAt first.
    double valueAt(std::size_t k) const {
        switch (values.type) {
        case ValueType::Float32: return static_cast<double>(values.float32()[k]);
        case ValueType::Int16: return unpack16.value(values.int16()[k]);
        case ValueType::Float64: break;
        }
        return values.float64()[k];
    }
    // Whether the k-th value is missing (a fill value or NaN). isnan raises no
    // floating-point exception, so this is safe under the run's traps.
    bool missingAt(std::size_t k) const {
        switch (values.type) {
        case ValueType::Float32: return std::isnan(values.float32()[k]);
        case ValueType::Int16: return unpack16.missing(values.int16()[k]);
        case ValueType::Float64: break;
        }
        return std::isnan(values.float64()[k]);
    }

    // value(i, j), i = 1..nLat, j = 1..nLon, of a grid held whole.
    double value(int i, int j) const { return valueAt(indexOf(i, j)); }
    bool missing(int i, int j) const { return missingAt(indexOf(i, j)); }

    // The corners of cell (i, j), 1 <= i < nLat, 1 <= j < nLon, wherever they
    // are held. A grid held in part that does not hold them (the cell of a
    // point it was not read for) throws std::logic_error.
    CellCorners cornersOf(int i, int j) const;
};

} // namespace lf
