#include "datasets/netcdf_unpacking.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "sys/float_bits.h"

namespace lf::netcdf {

namespace {

// The value the netCDF library gives every value of a variable of this type
// that was never written (no _FillValue set), as the library reads it into a
// double; nullopt for a type that has none here.
std::optional<double> defaultFillOf(nc_type type) {
    switch (type) {
    case NC_BYTE: return NC_FILL_BYTE;
    case NC_UBYTE: return NC_FILL_UBYTE;
    case NC_SHORT: return NC_FILL_SHORT;
    case NC_USHORT: return NC_FILL_USHORT;
    case NC_INT: return NC_FILL_INT;
    case NC_UINT: return NC_FILL_UINT;
    case NC_INT64: return static_cast<double>(NC_FILL_INT64);
    case NC_UINT64: return static_cast<double>(NC_FILL_UINT64);
    case NC_FLOAT: return static_cast<double>(NC_FILL_FLOAT);
    case NC_DOUBLE: return NC_FILL_DOUBLE;
    default: return std::nullopt;
    }
}

} // namespace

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
    u.packed = u.scale != 1.0 || u.offset != 0.0;
    for (const char* attr : {"_FillValue", "missing_value"})
        for (const double f : r.numberAttribute(var, attr)) {
            if (sys::isFinite(f)) u.fills.push_back(f);   // a NaN is missing anyway
        }
    // The default fill of the type is missing too, with or without a
    // _FillValue: it is what the library reads where nothing was written. It
    // is a raw value, compared before unpacking, as the others are.
    if (const std::optional<double> fill = defaultFillOf(type)) u.fills.push_back(*fill);
    u.type = type == NC_SHORT || type == NC_BYTE || type == NC_UBYTE ? ValueType::Int16
             : type == NC_FLOAT && !u.packed                         ? ValueType::Float32
                                                                     : ValueType::Float64;
    return u;
}

} // namespace lf::netcdf
