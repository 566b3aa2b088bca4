#include "map/map_fields.h"

namespace lf::map {

const std::vector<FieldInfo>& allFields() {
    static const std::vector<FieldInfo> fields = {
        {"elevation", "ELEV", "Elevation", "m", "m", 1.0, "geo", true, &NodalFields::ELEV},
        {"heat-flow", "dQdTdA", "Surface heat-flow", "mW/m@+2@+", "mW/m**2", 1e3, "inferno", false,
         &NodalFields::dQdTdA},
        {"crust", "zMNode", "Crustal thickness", "km", "km", 1e-3, "viridis", false, &NodalFields::zMNode},
        {"mantle-lithosphere", "tLNode", "Mantle-lithosphere thickness", "km", "km", 1e-3, "batlow", false,
         &NodalFields::tLNode},
        {"density-anomaly", "chemical_Delta_rho", "Chemical density anomaly", "kg/m@+3@+", "kg/m**3", 1.0, "vik",
         true, &NodalFields::chemical_Delta_rho},
        {"cooling-curvature", "cooling_curvature", "Cooling curvature of the geotherm", "@.C/km@+2@+",
         "degC/km**2", 1e6, "broc", true, &NodalFields::cooling_curvature},
    };
    return fields;
}

const FieldInfo* findField(std::string_view name) {
    for (const FieldInfo& f : allFields())
        if (name == f.name || name == f.column) return &f;
    return nullptr;
}

std::string fieldNameList() {
    std::string s;
    for (const FieldInfo& f : allFields()) {
        if (!s.empty()) s += ", ";
        s += f.name;
    }
    return s;
}

} // namespace lf::map
