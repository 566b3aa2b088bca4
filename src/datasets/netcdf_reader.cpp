#include "datasets/netcdf_reader.h"

#include <netcdf.h>

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/run_errors.h"
#include "datasets/lattice_values.h"
#include "datasets/shortest_number.h"

namespace lf {
namespace {

// The library converts and compares values (NaN among them) in ways the run's
// floating-point traps would stop; they are held while it works, and the
// values it hands over are checked bit by bit before anything computes with them.
struct HeldTraps {
    std::fenv_t env;
    HeldTraps() { std::feholdexcept(&env); }
    ~HeldTraps() { std::fesetenv(&env); }
    HeldTraps(const HeldTraps&) = delete;
    HeldTraps& operator=(const HeldTraps&) = delete;
};

struct NcFile {
    int id = -1;
    ~NcFile() {
        if (id >= 0) nc_close(id);
    }
};

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return s;
}

struct Reader {
    int unit;
    std::string path;
    int nc = -1;

    [[noreturn]] void refuse(const std::string& what) const { throw IoError(unit, path, what); }
    void check(int status, const std::string& doing) const {
        if (status != NC_NOERR) refuse("cannot " + doing + ": " + nc_strerror(status));
    }

    std::string varName(int var) const {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_varname(nc, var, name), "read the variables of the netCDF file");
        return name;
    }
    std::string dimName(int dim) const {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_dimname(nc, dim, name), "read the dimensions of the netCDF file");
        return name;
    }
    std::vector<int> dimsOf(int var) const {
        int nd = 0;
        check(nc_inq_varndims(nc, var, &nd), "read the variables of the netCDF file");
        std::vector<int> dims(static_cast<std::size_t>(nd));
        if (nd > 0) check(nc_inq_vardimid(nc, var, dims.data()), "read the variables of the netCDF file");
        return dims;
    }

    // A text attribute (char or string), "" when there is none.
    std::string textAttribute(int var, const char* name) const {
        nc_type type = NC_NAT;
        std::size_t len = 0;
        if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR) return "";
        if (type == NC_CHAR) {
            std::string s(len, '\0');
            if (len > 0 && nc_get_att_text(nc, var, name, s.data()) != NC_NOERR) return "";
            while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
            return s;
        }
        if (type == NC_STRING && len >= 1) {
            std::vector<char*> v(len, nullptr);
            if (nc_get_att_string(nc, var, name, v.data()) != NC_NOERR) return "";
            std::string s = v[0] ? v[0] : "";
            nc_free_string(len, v.data());
            return s;
        }
        return "";
    }
    // The values of a numeric attribute as doubles; empty when there is none.
    std::vector<double> numberAttribute(int var, const char* name) const {
        nc_type type = NC_NAT;
        std::size_t len = 0;
        if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || len == 0 || type == NC_CHAR ||
            type == NC_STRING)
            return {};
        std::vector<double> v(len);
        if (nc_get_att_double(nc, var, name, v.data()) != NC_NOERR) return {};
        return v;
    }

    std::string variablesText() const {
        int n = 0;
        nc_inq_nvars(nc, &n);
        std::string s;
        for (int v = 0; v < n; ++v) s += (v ? ", " : "") + varName(v);
        return n > 0 ? " (its variables: " + s + ")" : " (it has no variables)";
    }
};

// What a dimension's coordinate variable says it is.
enum class Axis { None, Longitude, Latitude, NotDegrees, Unknown };
struct Coordinate {
    Axis axis = Axis::None;
    int var = -1;
    std::string name, units;
    std::size_t n = 0;
};

Coordinate coordinateOf(const Reader& r, int dim) {
    Coordinate c;
    c.name = r.dimName(dim);
    r.check(nc_inq_dimlen(r.nc, dim, &c.n), "read the dimensions of the netCDF file");
    int var = -1;
    if (nc_inq_varid(r.nc, c.name.c_str(), &var) != NC_NOERR) return c;
    const std::vector<int> dims = r.dimsOf(var);
    if (dims.size() != 1 || dims[0] != dim) return c;
    c.var = var;
    c.units = r.textAttribute(var, "units");
    const std::string units = lower(c.units), name = lower(c.name), standard = lower(r.textAttribute(var, "standard_name"));
    const bool lonName = name == "lon" || name == "longitude" || name == "x" || standard == "longitude";
    const bool latName = name == "lat" || name == "latitude" || name == "y" || standard == "latitude";
    for (const char* u : {"degrees_east", "degree_east", "degrees_e", "degree_e", "degreese", "degreee"})
        if (units == u) c.axis = Axis::Longitude;
    for (const char* u : {"degrees_north", "degree_north", "degrees_n", "degree_n", "degreesn", "degreen"})
        if (units == u) c.axis = Axis::Latitude;
    if (c.axis != Axis::None) return c;
    if (units.empty() || units == "degrees" || units == "degree" || units == "deg")
        c.axis = lonName ? Axis::Longitude : latName ? Axis::Latitude : Axis::Unknown;
    else
        c.axis = Axis::NotDegrees;
    return c;
}

// The variable to read: the one named, or the one 2-D variable on longitude
// and latitude coordinates.
int chooseVariable(const Reader& r, const std::string& wanted) {
    if (!wanted.empty()) {
        int var = -1;
        const int st = nc_inq_varid(r.nc, wanted.c_str(), &var);
        if (st == NC_ENOTVAR) r.refuse("no variable " + quoted(wanted) + " in the file" + r.variablesText());
        r.check(st, "find the variable " + quoted(wanted));
        return var;
    }
    int nVars = 0;
    r.check(nc_inq_nvars(r.nc, &nVars), "read the variables of the netCDF file");
    std::vector<int> maps, models, projected;
    for (int v = 0; v < nVars; ++v) {
        const std::vector<int> dims = r.dimsOf(v);
        if (dims.size() < 2) continue;
        int lon = 0, lat = 0, notDegrees = 0;
        for (const int d : dims) {
            const Axis a = coordinateOf(r, d).axis;
            lon += a == Axis::Longitude, lat += a == Axis::Latitude, notDegrees += a == Axis::NotDegrees;
        }
        if (dims.size() == 2 && lon == 1 && lat == 1) maps.push_back(v);
        else if (dims.size() > 2 && lon >= 1 && lat >= 1) models.push_back(v);
        else if (dims.size() == 2 && notDegrees > 0) projected.push_back(v);
    }
    if (maps.size() == 1) return maps[0];
    if (maps.size() > 1) {
        std::string names;
        for (const int v : maps) names += (names.empty() ? "" : ", ") + r.varName(v);
        r.refuse("the file holds several 2-D variables on longitude and latitude (" + names +
                 "): name the one to read as FILE?VARIABLE");
    }
    if (!models.empty()) return models[0];      // refused with its own message
    if (!projected.empty()) return projected[0];
    r.refuse("the file holds no 2-D variable on longitude and latitude coordinates" + r.variablesText() +
             ": name the one to read as FILE?VARIABLE");
}

// The coordinate's values and their spacing, or the refusal.
Spacing spacingOf(const Reader& r, const std::string& var, const Coordinate& c, const char* what) {
    std::vector<double> x(c.n);
    r.check(nc_get_var_double(r.nc, c.var, x.data()), "read the coordinate " + quoted(c.name));
    Spacing s;
    const std::string refusal =
        spacingRefusal(x, "the " + std::string(what) + " " + quoted(c.name) + " of variable " + quoted(var), s);
    if (!refusal.empty()) r.refuse(refusal);
    return s;
}

// The end of a variable's data in a netCDF-3 or CDF-5 file, from the file's
// header: the library reads a file cut short as if the missing bytes were
// zeros, so the reader checks the file's size itself. 0 when the variable has
// a record dimension (its data are spread over the records) or the header
// cannot be followed.
// A classic header read from its start: big-endian numbers, names and
// values padded to four bytes. Reading past the bytes at hand throws OutOfBytes.
struct OutOfBytes {};
struct ClassicHeader {
    const std::vector<unsigned char>& h;
    bool cdf5;
    std::size_t at = 4;   // past the magic number

    void need(std::size_t k) const {
        if (h.size() - at < k) throw OutOfBytes{};
    }
    std::uint64_t u32() {
        need(4);
        const std::uint64_t v = (std::uint64_t{h[at]} << 24) | (std::uint64_t{h[at + 1]} << 16) |
                                (std::uint64_t{h[at + 2]} << 8) | h[at + 3];
        at += 4;
        return v;
    }
    std::uint64_t u64() {
        const std::uint64_t hi = u32();
        return (hi << 32) | u32();
    }
    std::uint64_t count() { return cdf5 ? u64() : u32(); }
    void skip(std::uint64_t k) {
        const std::uint64_t padded = (k + 3) / 4 * 4;
        if (padded > h.size() - at) throw OutOfBytes{};
        at += static_cast<std::size_t>(padded);
    }
    static std::uint64_t typeSize(std::uint64_t t) {
        switch (t) {
        case 1: case 2: case 7: return 1;    // byte, char, ubyte
        case 3: case 8: return 2;            // short, ushort
        case 4: case 5: case 9: return 4;    // int, float, uint
        case 6: case 10: case 11: return 8;  // double, int64, uint64
        default: return 0;
        }
    }
    void skipAttributes() {
        u32();   // the tag, or 0 when absent
        for (std::uint64_t n = count(); n > 0; --n) {
            skip(count());                  // name
            const std::uint64_t size = typeSize(u32());
            if (size == 0) throw OutOfBytes{};
            skip(count() * size);           // values
        }
    }

    // The end of the variable's values, 0 for a record variable.
    std::uint64_t dataEnd(int varid, bool offset64) {
        count();   // the number of records
        u32();
        std::vector<std::uint64_t> dims;
        for (std::uint64_t n = count(); n > 0; --n) {
            skip(count());
            dims.push_back(count());
        }
        skipAttributes();
        u32();
        const std::uint64_t nVars = count();
        for (std::uint64_t v = 0; v < nVars; ++v) {
            skip(count());
            std::uint64_t values = 1;
            bool record = false;
            for (std::uint64_t n = count(); n > 0; --n) {
                const std::uint64_t d = count();
                if (d >= dims.size()) throw OutOfBytes{};
                record |= dims[d] == 0;
                values *= dims[d] == 0 ? 1 : dims[d];
            }
            skipAttributes();
            const std::uint64_t size = typeSize(u32());
            count();   // vsize, which wraps for large variables
            const std::uint64_t begin = cdf5 || offset64 ? u64() : u32();
            if (static_cast<int>(v) == varid) return record || size == 0 ? 0 : begin + values * size;
        }
        return 0;
    }
};

std::uint64_t classicDataEnd(const std::string& path, int varid, bool cdf5, bool offset64) {
    std::vector<unsigned char> h;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::uint64_t end = 0;
    for (std::size_t want = std::size_t{1} << 16;; want *= 4) {
        h.resize(want);
        const ssize_t k = ::pread(fd, h.data(), want, 0);
        h.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
        try {
            end = ClassicHeader{h, cdf5}.dataEnd(varid, offset64);
            break;
        } catch (const OutOfBytes&) {
            if (h.size() < want || want > (std::size_t{1} << 28)) break;   // the whole header was there
        }
    }
    ::close(fd);
    return end;
}

DataFileKind fileKindOf(int format) {
    switch (format) {
    case NC_FORMAT_CLASSIC: return DataFileKind::NetcdfClassic;
    case NC_FORMAT_64BIT_OFFSET: return DataFileKind::Netcdf64BitOffset;
    case NC_FORMAT_CDF5: return DataFileKind::Cdf5;
    case NC_FORMAT_NETCDF4: return DataFileKind::Netcdf4;
    case NC_FORMAT_NETCDF4_CLASSIC: return DataFileKind::Netcdf4Classic;
    default: return DataFileKind::NetcdfOther;
    }
}

// The variable's dimensions (two) and its type (numbers), or the refusal.
std::vector<int> checkedDimensions(const Reader& r, int var, const std::string& theVar, nc_type& type) {
    const std::vector<int> dims = r.dimsOf(var);
    if (dims.size() > 2) {
        std::string names;
        for (const int d : dims) names += (names.empty() ? "" : ", ") + r.dimName(d);
        r.refuse(theVar + " has " + std::to_string(dims.size()) + " dimensions (" + names +
                 "): make a 2-D map of it first");
    }
    if (dims.size() < 2)
        r.refuse(theVar + " has " + std::to_string(dims.size()) + (dims.size() == 1 ? " dimension" : " dimensions") +
                 ": a gridded dataset needs 2, latitude and longitude");
    type = NC_NAT;
    r.check(nc_inq_vartype(r.nc, var, &type), "read " + theVar);
    if (type == NC_CHAR || type == NC_STRING || type > NC_STRING)
        r.refuse(theVar + " does not hold numbers");
    return dims;
}

// The two coordinates of the variable: latitude first, both in degrees, at
// least two of each.
Layout layoutOf(const Reader& r, const std::vector<int>& dims, const std::string& name, const std::string& theVar) {
    Coordinate c[2] = {coordinateOf(r, dims[0]), coordinateOf(r, dims[1])};
    for (const Coordinate& k : c) {
        if (k.axis == Axis::None)
            r.refuse("dimension " + quoted(k.name) + " of " + theVar +
                     " has no coordinate variable: the positions of its values are not known");
        if (k.axis == Axis::NotDegrees)
            r.refuse("the coordinate " + quoted(k.name) + " of " + theVar + " is in " + quoted(k.units) +
                     ", not in degrees: the dataset must be on longitude and latitude (project it back first)");
    }
    if (c[0].axis == Axis::Longitude && c[1].axis == Axis::Latitude)
        r.refuse(theVar + " has longitude as its first dimension: store it with latitude first (rows of latitude)");
    if (c[0].axis != Axis::Latitude || c[1].axis != Axis::Longitude)
        r.refuse("cannot tell longitude from latitude among the coordinates " + quoted(c[0].name) + " and " +
                 quoted(c[1].name) + " of " + theVar +
                 " (units degrees_east and degrees_north, or the names lon/longitude/x and lat/latitude/y)");
    const Coordinate &latC = c[0], &lonC = c[1];
    if (const std::string why = latticeSizeRefusal(latC.n, lonC.n, theVar); !why.empty()) r.refuse(why);
    const Spacing lat = spacingOf(r, name, latC, "latitudes");
    const Spacing lon = spacingOf(r, name, lonC, "longitudes");
    return layoutOf(lat, lon, latC.n, lonC.n);
}

// Unpacking and missing values, and the narrowest type that holds the
// values exactly.
Unpacking unpackingOf(const Reader& r, int var, nc_type type, const std::string& theVar) {
    Unpacking u;
    const std::vector<double> scale = r.numberAttribute(var, "scale_factor");
    const std::vector<double> offset = r.numberAttribute(var, "add_offset");
    if (!scale.empty()) u.scale = scale[0];
    if (!offset.empty()) u.offset = offset[0];
    for (const auto& [what, v] : {std::pair{"scale_factor", u.scale}, std::pair{"add_offset", u.offset}}) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (((bits >> 52) & 0x7ff) == 0x7ff || !(std::fabs(v) <= 1e300))
            r.refuse("the " + std::string(what) + " of " + theVar + " is too large, or not a number, to unpack values with");
    }
    u.packed = u.scale != 1.0 || u.offset != 0.0;
    for (const char* attr : {"_FillValue", "missing_value"})
        for (const double f : r.numberAttribute(var, attr)) {
            std::uint64_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            if (((bits >> 52) & 0x7ff) != 0x7ff) u.fills.push_back(f);   // a NaN is missing anyway
        }
    u.type = type == NC_SHORT || type == NC_BYTE || type == NC_UBYTE ? ValueType::Int16
             : type == NC_FLOAT && !u.packed                         ? ValueType::Float32
                                                                     : ValueType::Float64;
    return u;
}

// A netCDF-3 or CDF-5 file cut short is refused: the library would read the
// missing values as zeros.
void refuseCutShort(const Reader& r, int var, int format, const std::string& theVar) {
    if (format != NC_FORMAT_CLASSIC && format != NC_FORMAT_64BIT_OFFSET && format != NC_FORMAT_CDF5) return;
    const std::uint64_t end = classicDataEnd(r.path, var, format == NC_FORMAT_CDF5, format == NC_FORMAT_64BIT_OFFSET);
    struct stat st {};
    if (end > 0 && ::stat(r.path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) < end)
        r.refuse("the file ends before the values of " + theVar + ": it holds " + std::to_string(st.st_size) +
                 " bytes, and the values end at byte " + std::to_string(end));
}

// The grid's storage for rows x out values, or the refusal.
void allocateValues(const Reader& r, const Layout& l, ValueType type, DataGrid& g) {
    const std::size_t es = bytesPerValue(type);
    const std::string sizeText = std::to_string(l.rows) + " x " + std::to_string(l.out) + " values";
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(l.rows) * l.out, std::uint64_t{es}, &bytes) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        r.refuse("cannot allocate " + sizeText + ": the size overflows");
    try {
        g.values = untouchedDataValues(type, l.rows * l.out);
    } catch (const std::bad_alloc&) {
        r.refuse("cannot allocate " + sizeText + " (" + std::to_string(bytes) + " bytes)");
    }
}

// The values read in blocks of whole rows, each read straight into the place
// its rows take in the grid and turned round there: a few MiB at a time, and
// whole chunks of a chunked variable, so that each chunk is read once.
struct BlockReader {
    const Reader& r;
    int var;
    const std::string& theVar;
    const Layout& l;
    const Unpacking& u;
    DataGrid& g;
    RowArranger arranger;
    std::size_t es = bytesPerValue(u.type);

    // The findings of one block, kept until its thread is joined.
    struct Finished {
        std::size_t row0 = 0, bad = noBadValue, missing = 0;
    };

    std::size_t blockRows() const {
        int storage = NC_CONTIGUOUS;
        std::size_t chunk[2] = {1, 1};
        if (nc_inq_var_chunking(r.nc, var, &storage, chunk) != NC_NOERR) storage = NC_CONTIGUOUS;
        const std::size_t chunkRows = storage == NC_CHUNKED && chunk[0] > 0 ? chunk[0] : 1;
        const std::size_t target = std::size_t{4} << 20;
        std::size_t rows = std::max<std::size_t>(1, target / (l.n * es));
        rows = std::max(chunkRows, rows / chunkRows * chunkRows);
        return std::min(rows, l.rows);
    }

    void finish(unsigned char* block, std::size_t k, Finished& f) { f.bad = arranger.arrange(block, k, f.missing); }

    // Takes in a block's findings: its missing values, or the refusal of a
    // value that cannot be used, named by its position in the file.
    void takeIn(Finished& done) {
        g.missingCount += done.missing;
        done.missing = 0;
        if (done.bad == noBadValue) return;
        const auto [lat, lon] = arranger.positionOf(done.row0, done.bad);
        r.refuse("the value of " + theVar + " at latitude " + shortestNumber(lat) + ", longitude " +
                 shortestNumber(lon) + " is infinite, or too large to unpack");
    }

    int readRows(std::size_t a, std::size_t k, unsigned char* block) const {
        const std::size_t start[2] = {a, 0}, count[2] = {k, l.n};
        switch (u.type) {
        case ValueType::Int16: return nc_get_vara_short(r.nc, var, start, count, reinterpret_cast<short*>(block));
        case ValueType::Float32: return nc_get_vara_float(r.nc, var, start, count, reinterpret_cast<float*>(block));
        case ValueType::Float64: return nc_get_vara_double(r.nc, var, start, count, reinterpret_cast<double*>(block));
        }
        return NC_NOERR;
    }

    // While the library reads a block, a second thread turns the one before
    // round and checks it, so that the work on the values hides behind the
    // reading.
    void readAll() {
        const std::size_t rows = l.rows, out = l.out, step = blockRows();
        unsigned char* const base = g.values.bytes.get();
        Finished done;
        std::thread helper;
        auto collect = [&] {
            if (helper.joinable()) helper.join();
            takeIn(done);
        };
        try {
            for (std::size_t a = 0; a < rows; a += step) {
                const std::size_t k = std::min(step, rows - a);
                const std::size_t row0 = arranger.gridRowOf(a, k);   // first grid row of the block
                unsigned char* const block = base + row0 * out * es;
                const int st = readRows(a, k, block);
                collect();
                r.check(st, "read the values of " + theVar);
                done.row0 = row0;
                if (k * l.n >= (std::size_t{1} << 16)) {
                    try {
                        helper = std::thread([this, &done, block, k] { finish(block, k, done); });
                        continue;
                    } catch (const std::system_error&) {
                        // no thread to be had: this one does it
                    }
                }
                finish(block, k, done);
            }
            collect();
        } catch (...) {
            if (helper.joinable()) helper.join();
            throw;
        }
        // The appended column's missing values count too.
        g.missingCount += arranger.seamMissing();
    }
};

} // namespace

DataGrid readNetcdfDataGrid(int unit, const std::string& path, const std::string& variable) {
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
    const std::string theVar = "variable " + quoted(name);
    nc_type type = NC_NAT;
    const std::vector<int> dims = checkedDimensions(r, var, theVar, type);
    Layout layout = layoutOf(r, dims, name, theVar);
    placeNodes(layout, g);

    g.units = r.textAttribute(var, "units");
    const std::vector<double> offsetAttr = r.numberAttribute(NC_GLOBAL, "node_offset");
    g.registration = !offsetAttr.empty() && offsetAttr[0] == 1.0 ? "pixel" : "gridline";

    const Unpacking u = unpackingOf(r, var, type, theVar);
    BlockReader blocks{r, var, theVar, layout, u, g, RowArranger(layout, u, g)};

    refuseCutShort(r, var, format, theVar);
    allocateValues(r, layout, u.type, g);
    blocks.readAll();
    return g;
}

} // namespace lf
