#pragma once
// The parts of a netCDF file the dataset reader asks about: the open file,
// names and attributes, the coordinates of dimensions, the variable to read.
#include <netcdf.h>

#include <string>
#include <vector>

#include "common/data_grid.h"
#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "datasets/lattice_values.h"
#include "sys/held_traps.h"

namespace lf::netcdf {

// The library converts and compares values (NaN among them) in ways the run's
// floating-point traps would stop; they are held while it works, and the
// values it hands over are checked bit by bit before anything computes with them.
using sys::HeldTraps;

struct NcFile {
    int id = -1;
    ~NcFile() {
        if (id >= 0) nc_close(id);
    }
};

struct Reader {
    int unit;
    std::string path;
    int nc = -1;
    // The variable's dimensions: how many, and where its rows (latitude) and
    // columns (longitude) stand among them; the others have length 1.
    std::size_t rank = 2, rowAt = 0, columnAt = 1;

    // The start and count of the library's reads of the variable for rows
    // row0 .. row0 + rows - 1 and columns col0 .. col0 + cols - 1.
    void region(std::size_t row0, std::size_t rows, std::size_t col0, std::size_t cols, std::vector<std::size_t>& start,
                std::vector<std::size_t>& count) const {
        start.assign(rank, 0);
        count.assign(rank, 1);
        start[rowAt] = row0, count[rowAt] = rows;
        start[columnAt] = col0, count[columnAt] = cols;
    }
    // The variable's storage, and its chunk's rows and columns when chunked.
    int chunking(int var, std::size_t& chunkRows, std::size_t& chunkColumns) const {
        int storage = NC_CONTIGUOUS;
        std::vector<std::size_t> chunk(rank, 0);
        if (nc_inq_var_chunking(nc, var, &storage, chunk.data()) != NC_NOERR) storage = NC_CONTIGUOUS;
        chunkRows = chunk[rowAt];
        chunkColumns = chunk[columnAt];
        return storage;
    }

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
        for (int v = 0; v < n; ++v) s += (v ? ", " : "") + quote(varName(v));
        return n > 0 ? " (its variables: " + s + ")" : " (it has no variables)";
    }
};
// What a dimension's coordinate variable says it is (axisOf).
using lf::Axis;
struct Coordinate {
    Axis axis = Axis::None;
    int var = -1;
    std::string name, units;
    std::size_t n = 0;
};

// What the coordinate variable of a dimension says it is (no values read).
Coordinate coordinateOf(const Reader& r, int dim);

// The variable to read: the one named, or the one 2-D variable on longitude
// and latitude coordinates.
int chooseVariable(const Reader& r, const std::string& wanted);

// The kind of file of a netCDF format number.
DataFileKind fileKindOf(int format);

// The variable's two dimensions of latitude and longitude and its type
// (numbers), or the refusal. Other dimensions of length 1 (a band, a time)
// are set aside: their names are added to setAside, and r learns where the
// two stand among all.
std::vector<int> checkedDimensions(Reader& r, int var, const std::string& theVar, nc_type& type,
                                   std::vector<std::string>& setAside);

} // namespace lf::netcdf
