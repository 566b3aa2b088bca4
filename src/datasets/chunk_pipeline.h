#pragma once
// The chunk pipeline: reading a chunked 2-D variable of a netCDF-4 (HDF5)
// file chunk by chunk, on every core. One thread (the caller's) makes every HDF5 call, with the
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
#include <functional>
#include <span>

#include "datasets/chunked_variable.h"

namespace lf {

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
ChunkReadCounts decodeWholeVariable(const ChunkedVariable& v, unsigned threads, std::span<std::byte> out);

} // namespace lf
