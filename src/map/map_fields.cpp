/*
 * Holds how each nodal field is presented on a map and finds or lists the fields by name. Its rows
 * point into nodalFieldTable by index, so a change of order there must be matched here.
 */
#include "map/map_fields.h"

namespace lf::map {

// Built on the first call and not changed afterwards, so the pointers findField returns stay
// valid. A heat flow of 0.065 in the file becomes 65 on the map by its scale of 1e3.
const std::vector<FieldInfo>& allFields() {
    // In the order of the field table.
    static const std::vector<FieldInfo> fields = {
        {&nodalFieldTable[0], "Elevation", "m", "m", 1.0, "geo", true},
        {&nodalFieldTable[1], "Surface heat-flow", "mW/m@+2@+", "mW/m**2", 1e3, "inferno", false},
        {&nodalFieldTable[2], "Crustal thickness", "km", "km", 1e-3, "viridis", false},
        {&nodalFieldTable[3], "Mantle-lithosphere thickness", "km", "km", 1e-3, "batlow", false},
        {&nodalFieldTable[4], "Chemical density anomaly", "kg/m@+3@+", "kg/m**3", 1.0, "vik", true},
        {&nodalFieldTable[5], "Cooling curvature of the geotherm", "@.C/km@+2@+", "degC/km**2", 1e6, "broc", true},
    };
    return fields;
}

// The match is exact, upper and lower case included.
const FieldInfo* findField(std::string_view name) {
    for (const FieldInfo& f : allFields())
        if (name == f.field->mapName || name == f.field->column) return &f;
    return nullptr;
}

std::string fieldNameList() {
    std::string s;
    for (const FieldInfo& f : allFields()) {
        if (!s.empty()) s += ", ";
        s += f.field->mapName;
    }
    return s;
}

std::string columnNameList() {
    std::string s;
    for (const NodalFieldInfo& f : nodalFieldTable) {
        if (!s.empty()) s += ", ";
        s += f.column;
    }
    return s;
}

} // namespace lf::map
