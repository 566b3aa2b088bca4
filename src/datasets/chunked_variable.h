#pragma once
// Reading a chunked 2-D variable of a netCDF-4 (HDF5) file chunk by chunk, on
// every core. One thread (the caller's) makes every HDF5 call, with the
// floating-point traps held: it fetches the stored bytes of each chunk with a
// direct chunk read and hands them to worker threads that inflate, unshuffle
// and check the Fletcher-32 checksum themselves, in whatever order the
// pipeline applied them; a chunk stored with optional filters skipped (its
// filter mask) is decoded without them. A chunk whose filters are not among
// those (or that was stored unfiltered as an edge chunk, or never written) is
// read through the library on the fetching thread instead. At most three
// chunks per worker are in flight (two waiting, one being decoded; each
// worker keeps two decoding buffers of a chunk's size, and fewer workers
// decode chunks too large for those to fit a fixed budget), never the
// variable's whole stored bytes. A chunk is decoded in its full declared
// shape, so one declared far larger than the part of it inside the variable
// is refused rather than allocated (see stored_chunk_decoder.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// One decoded chunk. values holds the variable's element type in native byte
// order, row-major over the chunk's stored shape: row r of the chunk starts at
// element r * rowStride. Only the first rows x cols of it lie inside the
// variable (less than the chunk shape for the chunks at its end).
struct DecodedChunk {
    ChunkCoord chunk;
    std::size_t firstRow = 0, firstCol = 0;   // the variable's index of values[0]
    std::size_t rows = 0, cols = 0;
    std::size_t rowStride = 0;                 // elements
    const void* values = nullptr;
    bool throughLibrary = false;               // read by the library, not decoded here
};

// Called from the worker threads, concurrently, once per wanted chunk, in no
// particular order. The values are valid only during the call.
using ChunkSink = std::function<void(const DecodedChunk&)>;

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

struct ChunkReadCounts {
    std::size_t decoded = 0;          // decoded here from their stored bytes
    std::size_t throughLibrary = 0;   // read through the library
};

// Reads the wanted chunks (each once; a chunk outside the chunk grid is a
// std::invalid_argument) with threads workers (0: one per core the process
// may run on; one for a variable without deflate, whose decoding costs less
// than handing a chunk over) and hands each decoded chunk to sink. Must be called from the
// thread that makes the program's other HDF5 and netCDF calls, none of which
// may run meanwhile. A ChunkReadError or an exception from sink stops the
// reading and is rethrown here once every worker has stopped.
ChunkReadCounts decodeChunks(const ChunkedVariable& v, std::span<const ChunkCoord> wanted, unsigned threads,
                             const ChunkSink& sink);

// The whole variable, rows x cols values row-major in native byte order, into
// out (exactly rows * cols * type.size bytes), decoded on threads workers.
ChunkReadCounts readWholeVariable(const ChunkedVariable& v, unsigned threads, std::span<std::byte> out);

} // namespace lf
