/*
 * Writes netCDF files through the netCDF C library, either from a description of axes, variables
 * and global attributes, or for one dataset kind on a request's lattice. Both roads follow the
 * order the library needs: create, define dimensions, variables and attributes, end the
 * definitions, write the data, close. A local Writer holds the open file, and its check turns a
 * failing status into a std::runtime_error naming the path and the step. The dataset road computes
 * or copies its values block by block, so that a large lattice is not held a second time in
 * memory.
 */
#include "lib/netcdf_writer.h"

#include <netcdf.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "sys/worker_pool.h"

#include "common/quoted_text.h"

namespace lf::tools {
namespace {

// Owns the open netCDF id. When an exception leaves the writing function, the destructor closes
// the file and drops the status, since it must not throw; what was written so far stays on disk.
struct Writer {
    std::string path;
    int id = -1;
    ~Writer() {
        if (id >= 0) nc_close(id);
    }
    void check(int status, const char* doing) const {
        if (status != NC_NOERR)
            throw std::runtime_error("cannot write " + quote(path) + " (" + doing + "): " + nc_strerror(status));
    }
    // The id is cleared before the check, so that a failing close throws without the destructor
    // closing the same id again.
    void close() {
        const int st = nc_close(id);
        id = -1;
        check(st, "closing it");
    }
};

// NC_CLOBBER in every mode means that an existing file at the path is replaced.
int modeOf(NetcdfKind k) {
    switch (k) {
    case NetcdfKind::Classic: return NC_CLOBBER;
    case NetcdfKind::Offset64: return NC_CLOBBER | NC_64BIT_OFFSET;
    case NetcdfKind::Cdf5: return NC_CLOBBER | NC_64BIT_DATA;
    case NetcdfKind::Netcdf4: break;
    }
    return NC_CLOBBER | NC_NETCDF4;
}

nc_type typeOf(NetcdfType t) {
    switch (t) {
    case NetcdfType::Byte: return NC_BYTE;
    case NetcdfType::Short: return NC_SHORT;
    case NetcdfType::Int: return NC_INT;
    case NetcdfType::Float: return NC_FLOAT;
    case NetcdfType::Double: break;
    }
    return NC_DOUBLE;
}

// An empty text leaves the attribute out instead of writing one of zero length.
void putText(const Writer& w, int var, const char* name, const std::string& text) {
    if (!text.empty()) w.check(nc_put_att_text(w.id, var, name, text.size(), text.c_str()), name);
}

// Defines a variable with its attributes; returns its id.
int defineVariable(const Writer& w, const NetcdfVariable& v, const std::vector<int>& dimIds, const NetcdfFile& f) {
    int var = -1;
    const nc_type type = typeOf(v.type);
    w.check(nc_def_var(w.id, v.name.c_str(), type, static_cast<int>(dimIds.size()), dimIds.data(), &var),
            "defining a variable");
    // Chunking and compression exist only in the netCDF-4 format, so the other kinds ignore these
    // settings. A chunk list whose length differs from the number of dimensions is passed over,
    // which leaves the layout to the library.
    if (f.kind == NetcdfKind::Netcdf4) {
        if (!f.chunks.empty() && f.chunks.size() == dimIds.size())
            w.check(nc_def_var_chunking(w.id, var, NC_CHUNKED, f.chunks.data()), "chunking");
        // The two ones switch on the byte shuffle and the deflate filter; the last argument is the
        // level.
        if (f.deflate > 0) w.check(nc_def_var_deflate(w.id, var, 1, 1, f.deflate), "deflating");
    }
    putText(w, var, "units", v.units);
    for (const auto& [name, value] : v.numbers) {
        // netCDF demands that _FillValue has the type of its variable, and missing_value is
        // treated alike; the library converts the double. Other numbers stay doubles.
        const bool own = name == "_FillValue" || name == "missing_value";
        w.check(nc_put_att_double(w.id, var, name.c_str(), own ? type : NC_DOUBLE, 1, &value), name.c_str());
    }
    return var;
}

// A value as the text format writes it, read back.
double asWritten(DatasetKind kind, double v) {
    // With 2 decimals 1.23456 becomes 1.23. Without decimals llround takes halves away from zero,
    // -2.5 to -3, and gives a plain 0 for -0.3, where the text road would keep a minus sign.
    const int dec = datasetDecimals(kind);
    if (dec == 0) return static_cast<double>(std::llround(v));
    char b[64];
    const auto end = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, dec).ptr;
    double back = 0;
    std::from_chars(b, end, back);
    return back;
}

} // namespace

// Each non-empty variable must hold as many values as the product of its axes' lengths, the last
// axis varying fastest, because the library reads that many from the bare pointer.
void writeNetcdfFile(const std::string& path, const NetcdfFile& f) {
    Writer w{path};
    w.check(nc_create(path.c_str(), modeOf(f.kind), &w.id), "creating it");
    std::vector<int> dimIds, axisVars;
    for (const NetcdfAxis& a : f.axes) {
        int dim = -1, var = -1;
        // A length of 0 is NC_UNLIMITED to netCDF, so an axis without values becomes an unlimited
        // dimension.
        w.check(nc_def_dim(w.id, a.name.c_str(), a.values.size(), &dim), "defining a dimension");
        w.check(nc_def_var(w.id, a.name.c_str(), NC_DOUBLE, 1, &dim, &var), "defining a coordinate");
        putText(w, var, "units", a.units);
        dimIds.push_back(dim);
        axisVars.push_back(var);
    }
    // Axes are found by name, and dimIds runs parallel to f.axes; an unknown name throws while the
    // file is still being defined.
    auto dimOf = [&](const std::string& name) {
        for (std::size_t k = 0; k < f.axes.size(); ++k)
            if (f.axes[k].name == name) return dimIds[k];
        throw std::runtime_error("cannot write " + quote(path) + ": no axis " + quote(name));
    };
    std::vector<int> vars;
    for (const NetcdfVariable& v : f.variables) {
        std::vector<int> ids;
        for (const std::string& d : v.dims) ids.push_back(dimOf(d));
        vars.push_back(defineVariable(w, v, ids, f));
    }
    for (const auto& [name, value] : f.globals)
        w.check(nc_put_att_double(w.id, NC_GLOBAL, name.c_str(), NC_DOUBLE, 1, &value), name.c_str());
    w.check(nc_enddef(w.id), "ending the definitions");
    for (std::size_t k = 0; k < f.axes.size(); ++k)
        w.check(nc_put_var_double(w.id, axisVars[k], f.axes[k].values.data()), "writing a coordinate");
    // A variable without values is defined all the same and keeps the library's fill values.
    for (std::size_t k = 0; k < f.variables.size(); ++k)
        if (!f.variables[k].values.empty())
            w.check(nc_put_var_double(w.id, vars[k], f.variables[k].values.data()), "writing values");
    // Closed explicitly because buffered data may reach the disk only now, and the destructor
    // would swallow the error.
    w.close();
}

void writeNetcdfDataset(const std::string& path, const DatasetRequest& r, const NetcdfLayout& layout,
                        const std::vector<double>* values) {
    // The nodes: the request's lattice, or the centres of its cells.
    const long nLon = layout.pixel ? std::max(0L, datasetColumns(r) - 1) : datasetColumns(r);
    const long nLat = layout.pixel ? std::max(0L, datasetRows(r) - 1) : datasetRows(r);
    const double half = layout.pixel ? 0.5 : 0.0;
    if (values != nullptr && (layout.pixel || values->size() != static_cast<std::size_t>(nLon * nLat)))
        throw std::runtime_error(quote(path) + ": the values given are not those of the request's lattice");
    NetcdfAxis lat{"lat", {}, "degrees_north"}, lon{"lon", {}, "degrees_east"};
    // Row i of the text format (from the north) lies at latMax - i dLat.
    std::vector<double> northToSouth(static_cast<std::size_t>(nLat));
    for (long i = 0; i < nLat; ++i) northToSouth[static_cast<std::size_t>(i)] = r.latMax - (static_cast<double>(i) + half) * r.dLat;
    lat.values = northToSouth;
    if (layout.southUp) std::reverse(lat.values.begin(), lat.values.end());
    for (long j = 0; j < nLon; ++j) lon.values.push_back(r.lonMin + (static_cast<double>(j) + half) * r.dLon);

    NetcdfVariable z;
    z.name = "z";
    z.dims = {"lat", "lon"};
    switch (r.kind) {
    case DatasetKind::Elevation:
        z.type = NetcdfType::Short, z.units = "m";
        z.numbers = {{"_FillValue", -32768}};
        break;
    case DatasetKind::CrustalThickness: z.type = NetcdfType::Float, z.units = "m"; break;
    case DatasetKind::MantleBoundaryDepth: z.type = NetcdfType::Float, z.units = "m"; break;
    case DatasetKind::HeatFlow: z.units = "W/m**2"; break;
    case DatasetKind::SeafloorAge: z.units = "Ma"; break;
    case DatasetKind::MantleTravelTime: z.units = "s"; break;
    }
    // Comes after the switch so that a forced type overrides the kind's own.
    if (layout.forceType) z.type = layout.type;

    NetcdfFile f;
    f.kind = layout.kind;
    f.axes = {lat, lon};
    f.variables = {z};
    f.deflate = layout.deflate;
    if (layout.chunk > 0) f.chunks = {layout.chunk, layout.chunk};
    // GMT reads node_offset = 1 as pixel registration.
    if (layout.pixel) f.globals = {{"node_offset", 1}};
    // The values are written a block of rows at a time.
    {
        // z carries no values, so the file is built here rather than through writeNetcdfFile, with
        // latitude as the slower dimension to match the block's row order.
        Writer w{path};
        w.check(nc_create(path.c_str(), modeOf(f.kind), &w.id), "creating it");
        int dims[2], latVar, lonVar;
        w.check(nc_def_dim(w.id, "lat", static_cast<std::size_t>(nLat), &dims[0]), "defining a dimension");
        w.check(nc_def_dim(w.id, "lon", static_cast<std::size_t>(nLon), &dims[1]), "defining a dimension");
        w.check(nc_def_var(w.id, "lat", NC_DOUBLE, 1, &dims[0], &latVar), "defining a coordinate");
        w.check(nc_def_var(w.id, "lon", NC_DOUBLE, 1, &dims[1], &lonVar), "defining a coordinate");
        putText(w, latVar, "units", lat.units);
        putText(w, lonVar, "units", lon.units);
        const int var = defineVariable(w, f.variables[0], {dims[0], dims[1]}, f);
        for (const auto& [name, value] : f.globals)
            w.check(nc_put_att_double(w.id, NC_GLOBAL, name.c_str(), NC_DOUBLE, 1, &value), name.c_str());
        w.check(nc_enddef(w.id), "ending the definitions");
        w.check(nc_put_var_double(w.id, latVar, lat.values.data()), "writing a coordinate");
        w.check(nc_put_var_double(w.id, lonVar, lon.values.data()), "writing a coordinate");

        // Blocks of about two million values, computed on several threads.
        const long rowsPerBlock = std::max(1L, 2000000 / std::max(1L, nLon));
        const long threads = static_cast<long>(std::min<std::size_t>(16, sys::usableProcessors()));
        std::vector<double> block;
        // With 3601 columns a full block has 2000000 / 3601 = 555 rows; the last one takes the
        // nLat - a rows left.
        for (long a = 0; a < nLat; a += rowsPerBlock) {
            const long k = std::min(rowsPerBlock, nLat - a);
            block.assign(static_cast<std::size_t>(k * nLon), 0.0);
            auto rowsOf = [&](long q0, long q1) {
                for (long q = q0; q < q1; ++q) {
                    const long fileRow = a + q;
                    const double la = lat.values[static_cast<std::size_t>(fileRow)];
                    for (long j = 0; j < nLon; ++j) {
                        // Only given values need this flip; computed ones follow la, which is
                        // already in file order.
                        const long northRow = layout.southUp ? nLat - 1 - fileRow : fileRow;
                        double v = values != nullptr
                                       ? (*values)[static_cast<std::size_t>(northRow * nLon + j)]
                                       : asWritten(r.kind, datasetValue(r.kind, lon.values[static_cast<std::size_t>(j)], la));
                        // Ages of 200 and above, the unknown 999 among them, are written as NaN.
                        if (r.kind == DatasetKind::SeafloorAge && v >= 200.0) v = std::numeric_limits<double>::quiet_NaN();
                        block[static_cast<std::size_t>(q * nLon + j)] = v;
                    }
                }
            };
            if (k * nLon < 200000 || threads == 1) {
                rowsOf(0, k);
            } else {
                // Parts of the rows taken in turn by as many threads as the system gives.
                const long per = (k + threads - 1) / threads;
                // For 555 rows and 16 threads, per is 35 and the last part starts at 525 with 30
                // rows. fetch_add hands each part out once, so threads write to separate rows of
                // the block without a lock.
                std::atomic<long> next{0};
                sys::runOnThreads(static_cast<std::size_t>(threads), [&](std::size_t) {
                    for (long q; (q = next.fetch_add(per)) < k;) rowsOf(q, std::min(k, q + per));
                });
            }
            const std::size_t start[2] = {static_cast<std::size_t>(a), 0};
            const std::size_t count[2] = {static_cast<std::size_t>(k), static_cast<std::size_t>(nLon)};
            // Called outside the threaded part, since the netCDF C library is not thread-safe.
            w.check(nc_put_vara_double(w.id, var, start, count, block.data()), "writing values");
        }
        w.close();
    }
}

} // namespace lf::tools
