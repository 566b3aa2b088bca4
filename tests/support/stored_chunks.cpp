/*
 * Finds the stored chunks of a two-dimensional HDF5 dataset and damages them on disk. storedChunks
 * asks the library for the place and size of each chunk, and storedChunkAt picks one of them by
 * its first row and column. The address found there can go to flipBytes, which edits the raw file
 * without HDF5, while rewriteChunk goes through the library and so changes the chunk index too.
 * Each function opens and closes the file itself, so none relies on a handle left by another.
 */
#include "support/stored_chunks.h"

#include <fstream>
#include <stdexcept>

namespace lf::test {

std::vector<StoredChunk> storedChunks(const std::string& path, const std::string& dataset) {
    std::vector<StoredChunk> chunks;
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t d = H5Dopen2(f, dataset.c_str(), H5P_DEFAULT);
    // HDF5 1.10 wants the dataset's own dataspace here, not H5S_ALL.
    const hid_t space = H5Dget_space(d);
    hsize_t n = 0;
    H5Dget_num_chunks(d, space, &n);
    for (hsize_t i = 0; i < n; ++i) {
        // HDF5 fills one offset per dimension, so this serves datasets of at most two.
        hsize_t offset[2] = {0, 0};
        unsigned mask = 0;
        StoredChunk c;
        H5Dget_chunk_info(d, space, i, offset, &mask, &c.addr, &c.size);
        c.row = offset[0];
        c.col = offset[1];
        chunks.push_back(c);
    }
    H5Sclose(space);
    H5Dclose(d);
    H5Fclose(f);
    return chunks;
}

StoredChunk storedChunkAt(const std::string& path, const std::string& dataset, hsize_t row, hsize_t col) {
    for (const StoredChunk& c : storedChunks(path, dataset))
        if (c.row == row && c.col == col) return c;
    return {};
}

void flipBytes(const std::string& path, std::uint64_t at, std::size_t n) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t i = 0; i < n; ++i) {
        // get moves the file position on by one, and a file stream needs a seek between reading
        // and writing, so both seeks name the same byte. A second call over the same range
        // restores it: 0x00 becomes 0x5A, then 0x00 again.
        f.seekg(static_cast<std::streamoff>(at + i));
        const char ch = static_cast<char>(f.get() ^ 0x5A);
        f.seekp(static_cast<std::streamoff>(at + i));
        f.put(ch);
    }
}

void rewriteChunk(const std::string& path, const std::string& dataset, hsize_t row, hsize_t col, std::uint32_t mask,
                  std::vector<std::byte> bytes) {
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hid_t d = H5Dopen2(f, dataset.c_str(), H5P_DEFAULT);
    const hsize_t offset[2] = {row, col};
    // The chunk is read as stored, with its filters not undone, so that the new mask is then the
    // only change.
    if (bytes.empty()) {
        hsize_t size = 0;
        std::uint32_t old = 0;
        H5Dget_chunk_storage_size(d, offset, &size);
        bytes.resize(size);
        if (H5Dread_chunk(d, H5P_DEFAULT, offset, &old, bytes.data()) < 0)
            throw std::runtime_error("cannot read the chunk to rewrite in " + path);
    }
    // A chunk rewritten in its own size keeps its old mask in the chunk index
    // (HDF5 1.10): first one byte longer, so that the index entry is made anew.
    std::vector<std::byte> longer = bytes;
    longer.push_back(std::byte{0});
    const bool written = H5Dwrite_chunk(d, H5P_DEFAULT, mask, offset, longer.size(), longer.data()) >= 0 &&
                         H5Dwrite_chunk(d, H5P_DEFAULT, mask, offset, bytes.size(), bytes.data()) >= 0;
    H5Dclose(d);
    H5Fclose(f);
    if (!written) throw std::runtime_error("cannot rewrite a chunk of " + path);
}

} // namespace lf::test
