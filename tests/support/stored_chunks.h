#pragma once
#include <hdf5.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lf::test {

// Where the stored bytes of one chunk of a chunked netCDF-4 variable lie in
// its file, as HDF5 reports them; offset is the chunk's first row and column.
struct StoredChunk {
    hsize_t row = 0, col = 0;
    haddr_t addr = HADDR_UNDEF;
    hsize_t size = 0;
};

// Every stored chunk of the HDF5 dataset (a netCDF variable's name, or the
// name HDF5 stores it under).
std::vector<StoredChunk> storedChunks(const std::string& path, const std::string& dataset);

// The stored chunk whose first value is at (row, col); addr is HADDR_UNDEF
// when there is none.
StoredChunk storedChunkAt(const std::string& path, const std::string& dataset, hsize_t row, hsize_t col);

// Damages n bytes of the file from offset at (each byte xor 0x5A).
void flipBytes(const std::string& path, std::uint64_t at, std::size_t n);

// Stores the chunk whose first value is at (row, col) anew with the given
// bytes (its own when none are given) and filter mask (bit i: filter i
// skipped), as a damaged mask, or a writer whose optional filter failed,
// leaves it.
void rewriteChunk(const std::string& path, const std::string& dataset, hsize_t row, hsize_t col, std::uint32_t mask,
                  std::vector<std::byte> bytes = {});

} // namespace lf::test
