#include "datasets/netcdf_reader.h"

#include <netcdf.h>

#include <cstdint>
#include <optional>
#include <sys/stat.h>

#include "datasets/classic_header.h"
#include "datasets/hdf5_calls.h"
#include "datasets/dataset_notes.h"
#include "datasets/declared_units.h"
#include "datasets/registration.h"
#include "datasets/netcdf_file.h"
#include "datasets/netcdf_band_read.h"
#include "datasets/netcdf_coordinates.h"
#include "datasets/netcdf_part_read.h"
#include "datasets/netcdf_unpacking.h"
#include "datasets/netcdf_whole_read.h"
#include "datasets/sampled_corners.h"
#include "sys/worker_pool.h"

namespace lf {

namespace {

using namespace netcdf;

// A deflated stream inflates to at most 1032 times its size (a run of 258
// bytes costs at least two bits), and every other filter the library offers
// for numbers makes data no smaller than deflate can: no variable of a file
// holds more than this many times the file's bytes.
constexpr std::uint64_t mostInflation = 1032;

std::uint64_t declaredBytes(const Reader& r, int var) {
    nc_type type = NC_NAT;
    std::size_t size = 0;
    if (nc_inq_vartype(r.nc, var, &type) != NC_NOERR || nc_inq_type(r.nc, type, nullptr, &size) != NC_NOERR) return 0;
    std::uint64_t bytes = size;
    for (const int d : r.dimsOf(var)) {
        std::size_t n = 0;
        r.check(nc_inq_dimlen(r.nc, d, &n), "read the dimensions of the netCDF file");
        if (__builtin_mul_overflow(bytes, std::uint64_t{n}, &bytes)) return UINT64_MAX;
    }
    return bytes;
}

// A coordinate variable of a netCDF-4 file stored in chunks must have every
// chunk stored: a chunk never written reads as fill values, which are no
// coordinates, and reading them would first take the memory of all the values
// declared. Counted through the HDF5 library (the variable's dataset has the
// coordinate's name); nothing is refused when the library cannot tell.
void refuseCoordinateChunksNotStored(const Reader& r, const Coordinate& c) {
    Hdf5Calls calls;
    const H5Id file(H5Fopen(r.path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) return;
    const H5Id dataset(H5Dopen2(file.get(), c.name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataset.valid()) return;
    const H5Id plist(H5Dget_create_plist(dataset.get()), H5Pclose);
    const H5Id space(H5Dget_space(dataset.get()), H5Sclose);
    if (!plist.valid() || !space.valid() || H5Pget_layout(plist.get()) != H5D_CHUNKED) return;
    hsize_t chunk = 0, n = 0, stored = 0;
    if (H5Pget_chunk(plist.get(), 1, &chunk) != 1 || chunk == 0 || H5Sget_simple_extent_dims(space.get(), &n, nullptr) != 1 ||
        H5Dget_num_chunks(dataset.get(), space.get(), &stored) < 0)
        return;
    const hsize_t chunks = (n + chunk - 1) / chunk;
    if (stored < chunks)
        r.refuse("the coordinate " + quote(c.name) + " declares " + std::to_string(n) + " values, but only " +
                 std::to_string(stored) + " of its " + std::to_string(chunks) +
                 " chunks are stored in the file: its values were never written");
}

// The sizes the file declares for the coordinates and the variable, held
// against the file's own size before anything of them is read: a netCDF-3 or
// CDF-5 file must hold every byte of them (the library would read the missing
// ones as zeros), a netCDF-4 file at least what its bytes can inflate to.
void refuseSizesBeyondTheFile(const Reader& r, int format, int var, const Coordinates& c, const std::string& theVar) {
    struct stat st {};
    if (::stat(r.path.c_str(), &st) != 0) return;   // the library has the file open: its own reads will tell
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    const int vars[3] = {var, c.lat.var, c.lon.var};
    const std::string names[3] = {theVar, "variable " + quote(c.lat.name), "variable " + quote(c.lon.name)};
    if (format == NC_FORMAT_CLASSIC || format == NC_FORMAT_64BIT_OFFSET || format == NC_FORMAT_CDF5) {
        const std::vector<std::uint64_t> ends =
            classicDataEnds(r.path, format == NC_FORMAT_CDF5, format == NC_FORMAT_64BIT_OFFSET);
        for (int q = 0; q < 3; ++q) {
            const auto v = static_cast<std::size_t>(vars[q]);
            if (v < ends.size() && ends[v] > fileSize)
                r.refuse("the file ends before the values of " + names[q] + ": it holds " + std::to_string(fileSize) +
                         " bytes, and the values end at byte " + std::to_string(ends[v]));
        }
        return;
    }
    for (int q = 0; q < 3; ++q) {
        const std::uint64_t bytes = declaredBytes(r, vars[q]);
        if (bytes / mostInflation > fileSize)
            r.refuse(names[q] + " declares " + std::to_string(bytes) + " bytes of values, more than the file's " +
                     std::to_string(fileSize) + " bytes can hold even compressed");
    }    if (format == NC_FORMAT_NETCDF4 || format == NC_FORMAT_NETCDF4_CLASSIC)
        for (const Coordinate* k : {&c.lat, &c.lon}) refuseCoordinateChunksNotStored(r, *k);
}

} // namespace

DataGrid readNetcdfDataGrid(int unit, const std::string& path, const std::string& variable,
                            const std::vector<SamplePoint>* points, ValueSummary* summary,
                            const AreaRequest* area, std::vector<PartSum>* sums) {
    HeldTraps held;
    Reader r{unit, path};
    NcFile file;
    r.check(nc_open(path.c_str(), NC_NOWRITE, &file.id), "open the netCDF file");
    r.nc = file.id;

    DataGrid g;
    g.unit = unit;
    g.file = path;
    int format = 0;
    r.check(nc_inq_format(r.nc, &format), "read the netCDF file");
    g.fileKind = fileKindOf(format);

    const int var = chooseVariable(r, variable);
    const std::string name = r.varName(var);
    g.variable = name;
    const std::string theVar = "variable " + quote(name);
    nc_type type = NC_NAT;
    const std::vector<int> dims = checkedDimensions(r, var, theVar, type, g.lengthOneDimensions);
    const Coordinates coords = coordinatesOf(r, dims, theVar);
    refuseSizesBeyondTheFile(r, format, var, coords, theVar);
    Layout layout = layoutOf(r, coords, name);
    placeNodes(layout, g);

    g.units = r.textAttribute(var, "units");
    const std::vector<double> offsetAttr = r.numberAttribute(NC_GLOBAL, "node_offset");
    const Registration reg = registrationOf(layout.lat, layout.lon,
                                            offsetAttr.empty() ? std::nullopt : std::optional<double>(offsetAttr[0]));
    g.registration = reg.label;
    if (!reg.check.empty()) g.readerChecks.push_back(reg.check);

    Unpacking u = unpackingOf(r, var, type, theVar);
    // The values in the units the role expects: declared units of the same
    // kind are converted where each value is unpacked.
    if (const DatasetInfo* info = datasetInfoOfUnit(unit)) {
        g.declaredUnits = readDeclaredUnits(g.units, info->role, unit, path, "the units attribute of " + theVar);
        convertOnUnpacking(g.declaredUnits, u, unit, path);
    }
    bool summarized = false;
    if (points && area && sums) {
        PartSumming summing = beginPartSums(*area, g);
        if (area->threads == 0) summing.threads = bandThreadsFor(sys::usableProcessors()).sum;
        readVariableInBands({r, var, theVar, layout, u}, sampledCorners(g, *points), g, summary, area->south,
                            area->north, [&summing](const DataGrid& band, int firstRow) {
                                addBandToPartSums(summing, band, firstRow);
                            }, area->bandBytes);
        *sums = std::move(summing.sums);
        summarized = summary != nullptr;
    } else if (points)
        readVariableInPart({r, var, theVar, layout, u}, sampledCorners(g, *points), g);
    else
        summarized = readWholeVariable({r, var, theVar, layout, u}, g, summary);
    if (summary && !summarized) *summary = summarizeValues(g, summary->cuts);
    return g;
}

} // namespace lf
