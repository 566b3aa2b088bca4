#pragma once
// A chunked 2-D variable of a netCDF-4 (HDF5) file as its chunks are read:
// its shape, element type, chunk shape and filter pipeline, the chunk grid,
// and the error of a chunk that cannot be read. The pipeline that reads the
// chunks on every core is chunk_pipeline.h; the decoding of one chunk's stored
// bytes, stored_chunk_decoder.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lf {

// The element type of the values handed over (native byte order).
enum class ElementKind { Signed, Unsigned, Float };
struct ElementType {
    ElementKind kind = ElementKind::Signed;
    std::size_t size = 2;   // bytes: 1, 2, 4 or 8 (a float is 4 or 8)
};

// The filters of a chunk's pipeline, in the order they were applied when it
// was written.
enum class ChunkFilter { Deflate, Shuffle, Fletcher32, Other };

struct ChunkedVariable {
    std::string path;
    std::string variable;              // the netCDF name
    std::string dataset;               // the HDF5 dataset that holds it
    std::size_t rows = 0, cols = 0;    // dimensions in stored order, the first slowest
    std::size_t chunkRows = 0, chunkCols = 0;
    ElementType type;
    bool bigEndian = false;            // byte order of the stored values
    std::vector<ChunkFilter> filters;
    std::vector<unsigned> shuffleSizes;   // element size of each Shuffle filter, in order
    // Bit i set: filter i may not be skipped, as its filter mask may say of an
    // optional filter that failed when the chunk was written: one declared
    // mandatory, and Fletcher-32, which never fails. A chunk whose mask skips
    // one is damaged.
    std::uint32_t requiredFilters = 0;
    // Every filter and the stored type are decoded here; otherwise every chunk
    // is read through the library.
    bool decodable = false;
    // The chunks cut by the variable's end are stored without filters (an
    // option of the newest file format that their filter masks do not show):
    // they are read through the library.
    bool edgesUnfiltered = false;
    unsigned long long fileSize = 0;   // bytes, when probed

    std::size_t chunkGridRows() const { return chunkRows ? (rows + chunkRows - 1) / chunkRows : 0; }
    std::size_t chunkGridCols() const { return chunkCols ? (cols + chunkCols - 1) / chunkCols : 0; }
    std::size_t chunkCount() const { return chunkGridRows() * chunkGridCols(); }
    std::size_t chunkBytes() const { return chunkRows * chunkCols * type.size; }
};

// The chunked variable of that name in the root group of an HDF5 file, with
// two dimensions and an integer or IEEE floating-point type; nullopt for
// anything else (a netCDF-3 or CDF-5 file, a contiguous or compact variable,
// another rank or type, a file that cannot be opened), which the caller then
// reads its own way.
std::optional<ChunkedVariable> probeChunkedVariable(const std::string& path, const std::string& variable);

// Chunk-grid coordinates: chunk (row, col) holds the variable's rows from
// row * chunkRows and columns from col * chunkCols.
struct ChunkCoord {
    std::size_t row = 0, col = 0;
    friend bool operator==(const ChunkCoord&, const ChunkCoord&) = default;
};

// Every chunk of the variable, row by row.
std::vector<ChunkCoord> allChunks(const ChunkedVariable& v);

// A chunk that cannot be read or decoded (a corrupt deflate stream, a wrong
// decoded size, a checksum mismatch, a stored size beyond the end of the
// file, a filter mask that skips a required filter, a declared size its
// stored bytes cannot give or too large for the part of it inside the
// variable, a read the library refuses), or a file that cannot be opened. The
// message names the variable and, for a chunk, its rows and columns in the
// variable's index space, e.g.
//   variable "z", rows 512-1023, columns 0-511: checksum mismatch
struct ChunkReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace lf
