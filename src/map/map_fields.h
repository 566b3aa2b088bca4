#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/nodal_field_table.h"

namespace lf::map {

// One of the six nodal fields as a map shows it: the .feg holds SI units, the
// map a unit of the size the field's values have.
struct FieldInfo {
    const NodalFieldInfo* field;   // its names (mapName as given to --field; column accepted too) and values
    const char* title;     // panel title
    const char* unit;      // as gmt writes it (@+ superscript, @. degree sign)
    const char* unitText;  // the same in plain text
    double scale;          // map value = file value * scale
    const char* palette;   // gmt master palette
    bool diverging;        // palette centred on zero when the values take both signs
};

// The six fields, in the order of the node records.
const std::vector<FieldInfo>& allFields();

// The field of a name (either form); null when there is none.
const FieldInfo* findField(std::string_view name);

// "elevation, heat-flow, ..." for messages.
std::string fieldNameList();
// "ELEV, dQdTdA, ..." for messages.
std::string columnNameList();

} // namespace lf::map
