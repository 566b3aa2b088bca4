/*
 * Settles which two dimensions of a variable are latitude and longitude, then turns their values
 * into a grid layout. coordinatesOf works from names, units and lengths alone, so a dataset can be
 * refused before any coordinate value is read; layoutOf takes its result and reads the values.
 * refuseUnusableValue goes the other way, from a place in the file back to degrees for its
 * message.
 */
#include "datasets/netcdf_coordinates.h"

#include "datasets/shortest_number.h"

namespace lf::netcdf {

namespace {

// The coordinate's values and their spacing, or the refusal.
Spacing spacingOf(const Reader& r, const std::string& var, const Coordinate& c, const char* what) {
    std::vector<double> x(c.n);
    // Room for c.n doubles is enough because coordinateOf accepts only a variable whose single
    // dimension is this one; the library converts other numeric types to double.
    r.check(nc_get_var_double(r.nc, c.var, x.data()), "read the coordinate " + quote(c.name));
    Spacing s;
    const std::string refusal =
        spacingRefusal(x, "the " + std::string(what) + " " + quote(c.name) + " of variable " + quote(var), s);
    if (!refusal.empty()) r.refuse(refusal);
    return s;
}

} // namespace

Coordinates coordinatesOf(const Reader& r, const std::vector<int>& dims, const std::string& theVar) {
    Coordinate c[2] = {coordinateOf(r, dims[0]), coordinateOf(r, dims[1])};
    for (const Coordinate& k : c) {
        if (k.axis == Axis::None)
            r.refuse("dimension " + quote(k.name) + " of " + theVar +
                     " has no coordinate variable: the positions of its values are not known");
        if (k.axis == Axis::NotDegrees)
            r.refuse("the coordinate " + quote(k.name) + " of " + theVar + " is in " + quote(k.units) +
                     ", not in degrees: the dataset must be on longitude and latitude (project it back first)");
    }
    // The loop has ruled out missing coordinates and other units, so a swapped pair gets its own
    // advice first; the next test takes what is left, such as two latitudes.
    if (c[0].axis == Axis::Longitude && c[1].axis == Axis::Latitude)
        r.refuse(theVar + " has longitude as its first dimension: store it with latitude first (rows of latitude)");
    if (c[0].axis != Axis::Latitude || c[1].axis != Axis::Longitude)
        r.refuse("cannot tell longitude from latitude among the coordinates " + quote(c[0].name) + " and " +
                 quote(c[1].name) + " of " + theVar +
                 " (units degrees_east and degrees_north, or the names lon/longitude/x and lat/latitude/y)");
    const Coordinate &latC = c[0], &lonC = c[1];
    if (const std::string why = latticeSizeRefusal(latC.n, lonC.n, theVar); !why.empty()) r.refuse(why);
    return {latC, lonC};
}

Layout layoutOf(const Reader& r, const Coordinates& c, const std::string& name) {
    const Spacing lat = spacingOf(r, name, c.lat, "latitudes");
    const Spacing lon = spacingOf(r, name, c.lon, "longitudes");
    return layoutOf(lat, lon, c.lat.n, c.lon.n);
}

void refuseUnusableValue(const Reader& r, const std::string& theVar, const Layout& l, std::size_t fileRow,
                         std::size_t fileColumn) {
    // Row and column count in the file's order, so nothing is turned round: a first latitude of
    // -89.5 with step 0.5 puts row 3 at -88.
    const double at[2] = {l.lat.first + static_cast<double>(fileRow) * l.lat.step,
                          l.lon.first + static_cast<double>(fileColumn) * l.lon.step};
    r.refuse("the value of " + theVar + " at latitude " + shortestNumber(at[0]) + ", longitude " +
             shortestNumber(at[1]) + " is infinite, or too large to unpack");
}

} // namespace lf::netcdf
