#pragma once
// The six nodal fields that a run fills in, named once: the header of the
// field's column in the log's table of results (also its key in the report),
// the column's width, its SI unit in the .feg, the name lithfill-map's
// --field takes, the name of the field in the Python module, its unit as the
// CF conventions spell it (UDUNITS-2 syntax) and its long name for the
// module's xarray results, and where its values are held.
#include <array>
#include <vector>

#include "common/nodal_fields.h"

namespace lf {

struct NodalFieldInfo {
    const char* column;       // log column header and report key
    int logWidth;             // the column's width in the log (written E with 2 decimals)
    const char* unit;         // SI unit of the values in the .feg
    const char* mapName;      // as given to lithfill-map --field
    const char* pythonName;   // as the Python module names it
    const char* cfUnit;       // the unit in UDUNITS-2 syntax, for CF "units" attributes
    const char* longName;     // for CF "long_name" attributes
    std::vector<double> NodalFields::*member;   // the field's values at every node
    double NodeValues::*value;                  // its value at one node
};

// In the order of the node records of the .feg and of the log's columns.
inline constexpr std::array<NodalFieldInfo, 6> nodalFieldTable = {{
    {"ELEV", 10, "m", "elevation", "elevation", "m", "elevation above sea level", &NodalFields::ELEV, &NodeValues::ELEV},
    {"dQdTdA", 10, "W/m**2", "heat-flow", "heat_flow", "W m-2", "surface heat-flow", &NodalFields::dQdTdA, &NodeValues::dQdTdA},
    {"zMNode", 10, "m", "crust", "crust", "m", "crustal thickness", &NodalFields::zMNode, &NodeValues::zMNode},
    {"tLNode", 10, "m", "mantle-lithosphere", "mantle_lithosphere", "m", "mantle-lithosphere thickness", &NodalFields::tLNode, &NodeValues::tLNode},
    {"chemical_Delta_rho", 19, "kg/m**3", "density-anomaly", "density_anomaly", "kg m-3",
     "chemical density anomaly of the lithosphere", &NodalFields::chemical_Delta_rho, &NodeValues::chemical_Delta_rho},
    {"cooling_curvature", 18, "C/m**2", "cooling-curvature", "cooling_curvature", "K m-2",
     "curvature of the geotherm caused by cooling", &NodalFields::cooling_curvature, &NodeValues::cooling_curvature},
}};

} // namespace lf
