#include "datasets/chunks_stored.h"

#include <algorithm>

#include "datasets/hdf5_calls.h"

namespace lf {
namespace {

// Each chunk the index holds, by its first row and column; false when the
// library cannot go through it or it holds a chunk that lies off the chunk
// grid's lines (a damaged index). Chunks past the variable's end hold none of
// its values and are left out.
struct IndexWalk {
    const ChunkedVariable& v;
    std::vector<std::uint64_t>& ids;
    bool add(const hsize_t* offset) {
        if (offset[0] % v.chunkRows != 0 || offset[1] % v.chunkCols != 0) return false;
        if (offset[0] < v.rows && offset[1] < v.cols)
            ids.push_back(chunkId(v, {static_cast<std::size_t>(offset[0] / v.chunkRows),
                                      static_cast<std::size_t>(offset[1] / v.chunkCols)}));
        return true;
    }
};

#if H5_VERSION_GE(1, 14, 0)
int addChunk(const hsize_t* offset, unsigned, haddr_t, hsize_t, void* walk) {
    return static_cast<IndexWalk*>(walk)->add(offset) ? H5_ITER_CONT : H5_ITER_ERROR;
}
#endif

bool walkIndex(hid_t dataset, hid_t space, hsize_t stored, IndexWalk& walk) {
#if H5_VERSION_GE(1, 14, 0)
    (void)space;
    (void)stored;
    return H5Dchunk_iter(dataset, H5P_DEFAULT, addChunk, &walk) >= 0;
#else
    // This library finds the i-th chunk by going through the index from its
    // start: the walk costs stored * stored / 2 steps (see the caller).
    for (hsize_t i = 0; i < stored; ++i) {
        hsize_t offset[2] = {0, 0};
        unsigned mask = 0;
        haddr_t addr = HADDR_UNDEF;
        hsize_t size = 0;
        if (H5Dget_chunk_info(dataset, space, i, offset, &mask, &addr, &size) < 0 || !walk.add(offset)) return false;
    }
    return true;
#endif
}

} // namespace

std::optional<StoredChunks> storedChunksOf(const ChunkedVariable& v, std::optional<std::span<const std::uint64_t>> asked) {
    Hdf5Calls calls;
    const H5Id file(H5Fopen(v.path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    const H5Id dataset(file.valid() ? H5Dopen2(file.get(), v.dataset.c_str(), H5P_DEFAULT) : -1, H5Dclose);
    const H5Id space(dataset.valid() ? H5Dget_space(dataset.get()) : -1, H5Sclose);
    hsize_t stored = 0;
    if (!space.valid() || H5Dget_num_chunks(dataset.get(), space.get(), &stored) < 0) return std::nullopt;
    const std::uint64_t declared = v.chunkCount();
    StoredChunks s;
    if (stored == declared) {
        s.every = true;
        return s;
    }
    if (stored == 0) return s;

    // The look-up of a chunk costs some 16 steps through the index (about 0.5
    // us against 30 ns with 40000 chunks stored); the cheaper is taken.
    const std::uint64_t lookups = asked ? asked->size() : declared;
#if H5_VERSION_GE(1, 14, 0)
    const bool walk = true;
#else
    const bool walk = stored <= 4096 || stored / 2 * stored <= 16 * lookups;
#endif
    if (walk) {
        s.ids.reserve(static_cast<std::size_t>(stored));
        IndexWalk w{v, s.ids};
        if (!walkIndex(dataset.get(), space.get(), stored, w)) return std::nullopt;
        std::sort(s.ids.begin(), s.ids.end());
        s.ids.erase(std::unique(s.ids.begin(), s.ids.end()), s.ids.end());
        if (asked) {
            std::vector<std::uint64_t> among;
            std::set_intersection(asked->begin(), asked->end(), s.ids.begin(), s.ids.end(), std::back_inserter(among));
            s.ids = std::move(among);
        }
    } else {
        auto lookUp = [&](std::uint64_t id) {
            const ChunkCoord c = chunkOfId(v, id);
            const hsize_t offset[2] = {c.row * v.chunkRows, c.col * v.chunkCols};
            hsize_t size = 0;
            // This library fails the look-up of a chunk never stored; the
            // index itself was gone through whole when its chunks were counted.
            return H5Dget_chunk_storage_size(dataset.get(), offset, &size) >= 0 && size > 0;
        };
        if (asked) {
            for (const std::uint64_t id : *asked)
                if (lookUp(id)) s.ids.push_back(id);
        } else {
            for (std::uint64_t id = 0; id < declared; ++id)
                if (lookUp(id)) s.ids.push_back(id);
        }
    }
    if (s.ids.size() == lookups) {
        s.ids.clear();
        s.every = true;
    }
    return s;
}

} // namespace lf
