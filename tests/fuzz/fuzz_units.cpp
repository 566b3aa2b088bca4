// The reading of declared units on arbitrary text: the first byte chooses the
// dataset's role, the rest is the units attribute. A unit taken must come
// with a conversion that unpacks values: a finite scale, not 0, and no offset;
// and the values it converts must stay finite. Refusals are run-time errors.
#include <cstdint>
#include <string>

#include "common/data_grid.h"
#include "datasets/declared_units.h"
#include "datasets/lattice_values.h"
#include "fuzz_io.h"

// UDUNITS-2's lexer loses a few bytes of some texts it cannot read (a copy
// of a token, lost on the error path inside the library): a leak of the
// library's own, which the program meets at most once per dataset.
extern "C" const char* __lsan_default_suppressions() { return "leak:libudunits2.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lf::fuzz::finding;
    if (size == 0) return 0;
    const lf::fuzz::ProgramFloatingPointMode mode;
    const auto role = static_cast<lf::DatasetRole>(data[0] % 5);
    const std::string units(reinterpret_cast<const char*>(data) + 1, size - 1);
    lf::DeclaredUnits d;
    if (!lf::fuzz::completes([&] { d = lf::readDeclaredUnits(units, role, 3, "units.nc", "the units attribute"); }))
        return 0;
    using R = lf::DeclaredUnits::Reading;
    if (d.reading == R::None && units.find_first_not_of(" \t\n\v\f\r") != std::string::npos)
        finding("units that are not blank taken as none");
    if (d.reading == R::Unreadable && d.whyUnreadable.empty()) finding("unreadable units without a reason");
    if (d.reading != R::Converted) return 0;
    lf::fuzz::requireFinite(d.scale, "the scale of a conversion");
    if (d.scale == 0.0 || d.offset != 0.0) finding("a conversion that is not a change of scale");
    if (d.convertedTo.empty()) finding("a conversion to no unit");
    // Packed values as a netCDF file may hold them, converted.
    lf::Unpacking u;
    u.type = lf::ValueType::Int16;
    u.scale = 0.5;
    u.offset = -100.0;
    u.packed = true;
    if (!lf::fuzz::completes([&] { lf::convertOnUnpacking(d, u, 3, "units.nc"); })) return 0;
    for (const double raw : {-32768.0, 0.0, 32767.0}) lf::fuzz::requireFinite(raw * u.scale + u.offset, "a converted value");
    return 0;
}
