#include "datasets/chunked_variable.h"

#include <sys/stat.h>

#include <cstdint>

#include "datasets/hdf5_calls.h"

namespace lf {
namespace {

// The library names the dataset of a variable that shares its name with a
// dimension but is not that dimension's coordinate variable with this prefix.
constexpr const char* nonCoordinatePrefix = "_nc4_non_coord_";

// The element type of an integer or floating-point HDF5 type, and whether its
// stored bytes are plain values this reader can hand over (all bits used, IEEE
// floats); nullopt for any other class of type.
struct StoredType {
    ElementType type;
    bool bigEndian = false;
    bool plain = false;
};

std::optional<StoredType> storedType(hid_t t) {
    StoredType s;
    const std::size_t size = H5Tget_size(t);
    const H5T_order_t order = H5Tget_order(t);
    s.bigEndian = order == H5T_ORDER_BE;
    const bool plainOrder = order == H5T_ORDER_BE || order == H5T_ORDER_LE;
    switch (H5Tget_class(t)) {
    case H5T_INTEGER: {
        if (size != 1 && size != 2 && size != 4 && size != 8) return std::nullopt;
        const H5T_sign_t sign = H5Tget_sign(t);
        if (sign == H5T_SGN_ERROR) return std::nullopt;
        s.type = {sign == H5T_SGN_2 ? ElementKind::Signed : ElementKind::Unsigned, size};
        s.plain = (plainOrder || size == 1) && H5Tget_precision(t) == 8 * size && H5Tget_offset(t) == 0;
        return s;
    }
    case H5T_FLOAT: {
        if (size != 4 && size != 8) return std::nullopt;
        s.type = {ElementKind::Float, size};
        const hid_t ieee[] = {H5T_IEEE_F32LE, H5T_IEEE_F32BE, H5T_IEEE_F64LE, H5T_IEEE_F64BE};
        for (const hid_t i : ieee)
            if (H5Tequal(t, i) > 0) s.plain = true;
        return s;
    }
    default: return std::nullopt;
    }
}

} // namespace

std::optional<ChunkedVariable> probeChunkedVariable(const std::string& path, const std::string& variable) {
    struct stat st {};
    if (variable.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Hdf5Calls calls;
    if (H5Fis_hdf5(path.c_str()) <= 0) return std::nullopt;
    const H5Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) return std::nullopt;

    ChunkedVariable v;
    v.path = path;
    v.variable = variable;
    v.fileSize = static_cast<unsigned long long>(st.st_size);
    hid_t found = -1;
    // The prefixed name first: when it exists, the plain name is the
    // dimension's own dataset.
    for (const std::string& name : {nonCoordinatePrefix + variable, variable}) {
        if (H5Lexists(file.get(), name.c_str(), H5P_DEFAULT) <= 0) continue;
        found = H5Dopen2(file.get(), name.c_str(), H5P_DEFAULT);
        if (found >= 0) {
            v.dataset = name;
            break;
        }
    }
    const H5Id dataset(found, H5Dclose);
    if (!dataset.valid()) return std::nullopt;

    const H5Id space(H5Dget_space(dataset.get()), H5Sclose);
    if (!space.valid() || H5Sget_simple_extent_ndims(space.get()) != 2) return std::nullopt;
    hsize_t dims[2] = {};
    if (H5Sget_simple_extent_dims(space.get(), dims, nullptr) != 2 || dims[0] == 0 || dims[1] == 0) return std::nullopt;
    v.rows = dims[0];
    v.cols = dims[1];

    const H5Id plist(H5Dget_create_plist(dataset.get()), H5Pclose);
    if (!plist.valid() || H5Pget_layout(plist.get()) != H5D_CHUNKED) return std::nullopt;
    hsize_t chunk[2] = {};
    if (H5Pget_chunk(plist.get(), 2, chunk) != 2 || chunk[0] == 0 || chunk[1] == 0) return std::nullopt;
    v.chunkRows = chunk[0];
    v.chunkCols = chunk[1];

    const H5Id type(H5Dget_type(dataset.get()), H5Tclose);
    if (!type.valid()) return std::nullopt;
    const std::optional<StoredType> stored = storedType(type.get());
    if (!stored) return std::nullopt;
    v.type = stored->type;
    v.bigEndian = stored->bigEndian;

    // The library keeps a chunk under 4 GiB; the values of the whole
    // variable must be countable in bytes.
    const std::size_t size = v.type.size;
    if (v.chunkRows > (std::size_t{1} << 32) / v.chunkCols / size || v.rows > SIZE_MAX / v.cols / size)
        return std::nullopt;

    unsigned chunkOptions = 0;
    if (H5Pget_chunk_opts(plist.get(), &chunkOptions) < 0) return std::nullopt;
    v.edgesUnfiltered = (chunkOptions & H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS) != 0;

    const int nFilters = H5Pget_nfilters(plist.get());
    if (nFilters < 0) return std::nullopt;
    int deflates = 0;
    bool other = false;
    for (int i = 0; i < nFilters; ++i) {
        unsigned flags = 0, cd[8] = {};
        std::size_t ncd = 8;
        const H5Z_filter_t id = H5Pget_filter2(plist.get(), static_cast<unsigned>(i), &flags, &ncd, cd, 0, nullptr, nullptr);
        if (i < 32 && (id == H5Z_FILTER_FLETCHER32 || (flags & H5Z_FLAG_OPTIONAL) == 0))
            v.requiredFilters |= std::uint32_t{1} << i;
        switch (id) {
        case H5Z_FILTER_DEFLATE:
            v.filters.push_back(ChunkFilter::Deflate);
            ++deflates;
            break;
        case H5Z_FILTER_SHUFFLE:
            v.filters.push_back(ChunkFilter::Shuffle);
            v.shuffleSizes.push_back(ncd >= 1 && cd[0] > 0 ? cd[0] : static_cast<unsigned>(v.type.size));
            break;
        case H5Z_FILTER_FLETCHER32: v.filters.push_back(ChunkFilter::Fletcher32); break;
        default:
            v.filters.push_back(ChunkFilter::Other);
            other = true;
        }
    }
    // Two deflate filters would leave the size of the inner stream unknown.
    v.decodable = stored->plain && !other && deflates <= 1;
    return v;
}

std::vector<ChunkCoord> allChunks(const ChunkedVariable& v) {
    std::vector<ChunkCoord> all;
    all.reserve(v.chunkCount());
    for (std::size_t r = 0; r < v.chunkGridRows(); ++r)
        for (std::size_t c = 0; c < v.chunkGridCols(); ++c) all.push_back({r, c});
    return all;
}

} // namespace lf
