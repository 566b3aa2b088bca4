/*
 * Picks the variable to read and works out which of its dimensions matter, from the file's
 * metadata alone. coordinateOf classifies one dimension, and both chooseVariable and
 * checkedDimensions build on it to find latitude and longitude and to pass over other dimensions
 * of length 1. checkedDimensions also writes the shape it found into the Reader, whose region and
 * chunking depend on it, so it has to run before them.
 */
#include "datasets/netcdf_file.h"

namespace lf::netcdf {

Coordinate coordinateOf(const Reader& r, int dim) {
    Coordinate c;
    c.name = r.dimName(dim);
    r.check(nc_inq_dimlen(r.nc, dim, &c.n), "read the dimensions of the netCDF file");
    int var = -1;
    // A dimension without a variable of its own name keeps axis None and var -1, but its name and
    // length are already set for the callers.
    if (nc_inq_varid(r.nc, c.name.c_str(), &var) != NC_NOERR) return c;
    const std::vector<int> dims = r.dimsOf(var);
    // A variable of the same name that spans other dimensions does not give one position per
    // index, so it counts as no coordinate.
    if (dims.size() != 1 || dims[0] != dim) return c;
    c.var = var;
    c.units = r.textAttribute(var, "units");
    c.axis = axisOf(c.name, c.units, r.textAttribute(var, "standard_name"));
    return c;
}

// The variable to read: the one named, or the one 2-D variable on longitude
// and latitude coordinates.
int chooseVariable(const Reader& r, const std::string& wanted) {
    if (!wanted.empty()) {
        int var = -1;
        const int st = nc_inq_varid(r.nc, wanted.c_str(), &var);
        if (st == NC_ENOTVAR) r.refuse("no variable " + quote(wanted) + " in the file" + r.variablesText());
        r.check(st, "find the variable " + quote(wanted));
        return var;
    }
    int nVars = 0;
    r.check(nc_inq_nvars(r.nc, &nVars), "read the variables of the netCDF file");
    std::vector<int> maps, models, projected;
    for (int v = 0; v < nVars; ++v) {
        const std::vector<int> dims = r.dimsOf(v);
        if (dims.size() < 2) continue;
        int lon = 0, lat = 0, notDegrees = 0, lengthOne = 0;
        for (const int d : dims) {
            const Coordinate c = coordinateOf(r, d);
            const Axis a = c.axis;
            lon += a == Axis::Longitude, lat += a == Axis::Latitude, notDegrees += a == Axis::NotDegrees;
            lengthOne += c.n == 1 && a != Axis::Longitude && a != Axis::Latitude;
        }
        // With a time of length 1, (time, lat, lon) gives 3 - 1 = 2 and is a map; with 12 times it
        // gives 3 and goes to models.
        if (dims.size() - static_cast<std::size_t>(lengthOne) == 2 && lon == 1 && lat == 1) maps.push_back(v);
        else if (dims.size() > 2 && lon >= 1 && lat >= 1) models.push_back(v);
        else if (dims.size() == 2 && notDegrees > 0) projected.push_back(v);
    }
    if (maps.size() == 1) return maps[0];
    if (maps.size() > 1) {
        std::string names;
        for (const int v : maps) names += (names.empty() ? "" : ", ") + quote(r.varName(v));
        r.refuse("the file holds several 2-D variables on longitude and latitude (" + names +
                 "): name the one to read as FILE?VARIABLE");
    }
    if (!models.empty()) return models[0];      // refused with its own message
    // Having two dimensions, this one passes checkedDimensions if it holds numbers; coordinatesOf
    // then refuses it over its coordinates.
    if (!projected.empty()) return projected[0];
    r.refuse("the file holds no 2-D variable on longitude and latitude coordinates" + r.variablesText() +
             ": name the one to read as FILE?VARIABLE");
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
std::vector<int> checkedDimensions(Reader& r, int var, const std::string& theVar, nc_type& type,
                                   std::vector<std::string>& setAside) {
    const std::vector<int> all = r.dimsOf(var);
    std::vector<int> dims;
    std::vector<std::size_t> at;
    std::vector<std::string> lengthOne;
    if (all.size() > 2) {
        // Dimensions of length 1 other than latitude and longitude hold no
        // second value: a band of a raster, one time.
        for (std::size_t k = 0; k < all.size(); ++k) {
            const Coordinate c = coordinateOf(r, all[k]);
            if (c.n == 1 && c.axis != Axis::Longitude && c.axis != Axis::Latitude)
                lengthOne.push_back(c.name);
            else
                dims.push_back(all[k]), at.push_back(k);
        }
        // Unless exactly two are left, the full list goes back, so that the refusal below names
        // every dimension; at is then not used.
        if (dims.size() != 2) dims = all;
    } else {
        dims = all;
    }
    if (dims.size() > 2) {
        std::string names;
        for (const int d : dims) names += (names.empty() ? "" : ", ") + quote(r.dimName(d));
        r.refuse(theVar + " has " + std::to_string(dims.size()) + " dimensions (" + names +
                 "): make a 2-D map of it first");
    }
    if (dims.size() < 2)
        r.refuse(theVar + " has " + std::to_string(dims.size()) + (dims.size() == 1 ? " dimension" : " dimensions") +
                 ": a gridded dataset needs 2, latitude and longitude");
    type = NC_NAT;
    r.check(nc_inq_vartype(r.nc, var, &type), "read " + theVar);
    // Type numbers above NC_STRING are the file's user-defined types.
    if (type == NC_CHAR || type == NC_STRING || type > NC_STRING)
        r.refuse(theVar + " does not hold numbers");
    // The refusals are behind, so r changes only for a variable that passed them. Here at is
    // either empty (two dimensions, places 0 and 1) or holds two places: (time, lat, lon) with one
    // time gives rank 3, rowAt 1, columnAt 2. Whether the first of the two really is latitude is
    // left to coordinatesOf.
    r.rank = all.size();
    r.rowAt = at.empty() ? 0 : at[0];
    r.columnAt = at.empty() ? 1 : at[1];
    for (std::string& n : lengthOne) setAside.push_back(std::move(n));
    return dims;
}

} // namespace lf::netcdf
