/*
 * Turns a variable's packing attributes into the scale, offset, fill values and held type. Scale
 * and offset are refused when unusable before the type is chosen, because that choice rests on
 * whether they change the values.
 */
#include "datasets/netcdf_unpacking.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "sys/float_bits.h"

namespace lf::netcdf {

Unpacking unpackingOf(const Reader& r, int var, nc_type type, const std::string& theVar) {
    Unpacking u;
    for (const char* attr : {"scale_factor", "add_offset"}) {
        nc_type at = NC_NAT;
        std::size_t len = 0;
        if (nc_inq_att(r.nc, var, attr, &at, &len) == NC_NOERR && (at == NC_CHAR || at == NC_STRING))
            r.refuse("the " + std::string(attr) + " of " + theVar + " is text, not a number to unpack values with");
    }
    const std::vector<double> scale = r.numberAttribute(var, "scale_factor");
    const std::vector<double> offset = r.numberAttribute(var, "add_offset");
    if (!scale.empty()) u.scale = scale[0];
    if (!offset.empty()) u.offset = offset[0];
    for (const auto& [what, v] : {std::pair{"scale_factor", u.scale}, std::pair{"add_offset", u.offset}}) {
        if (!sys::isFinite(v) || !(std::fabs(v) <= 1e300))
            r.refuse("the " + std::string(what) + " of " + theVar + " is too large, or not a number, to unpack values with");
    }
    if (u.scale == 0.0)
        r.refuse("the scale_factor of " + theVar + " is 0, which would make every value the same");
    // The comparison is exact, so a float variable that states a scale of 1 and an offset of 0
    // counts as unpacked and is still held as float.
    u.packed = u.scale != 1.0 || u.offset != 0.0;
    for (const char* attr : {"_FillValue", "missing_value"})
        for (const double f : r.numberAttribute(var, attr)) {
            if (sys::isFinite(f)) u.fills.push_back(f);   // a NaN is missing anyway
        }
    // The integer test comes first and ignores packing: a short with scale 0.1 stays Int16, while
    // a float with scale 0.1 falls through to Float64.
    u.type = type == NC_SHORT || type == NC_BYTE || type == NC_UBYTE ? ValueType::Int16
             : type == NC_FLOAT && !u.packed                         ? ValueType::Float32
                                                                     : ValueType::Float64;
    return u;
}

} // namespace lf::netcdf
