#pragma once
// Which chunks of a chunked variable its file stores. A chunk never written
// has no entry in the file's chunk index: it holds no value at all, and the
// readers take its values as missing without reading it.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "datasets/chunked_variable.h"

namespace lf {

// A chunk's id: row * chunkGridCols() + col.
inline std::uint64_t chunkId(const ChunkedVariable& v, ChunkCoord c) { return std::uint64_t{c.row} * v.chunkGridCols() + c.col; }
inline ChunkCoord chunkOfId(const ChunkedVariable& v, std::uint64_t id) {
    return {static_cast<std::size_t>(id / v.chunkGridCols()), static_cast<std::size_t>(id % v.chunkGridCols())};
}

struct StoredChunks {
    bool every = false;               // every chunk asked about is stored (ids is then empty)
    std::vector<std::uint64_t> ids;   // otherwise the ids of the stored ones, ascending
};

// The chunks the file stores among those asked about (their ids, ascending;
// every chunk of the variable when asked is nullopt). Learned from the file's
// chunk index, first by the count of the chunks stored (all or none settles
// it), else by going through the index, or by looking up each chunk asked
// about when that costs less: the time follows the chunks stored or asked
// about, and the memory the chunks stored. nullopt when the library cannot
// tell (each chunk is then read as before). Must be called from the thread
// that makes the program's HDF5 calls; holds the traps while it makes them.
std::optional<StoredChunks> storedChunksOf(const ChunkedVariable& v,
                                           std::optional<std::span<const std::uint64_t>> asked = std::nullopt);

} // namespace lf
