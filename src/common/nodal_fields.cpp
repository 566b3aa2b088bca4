/*
 * Sizes every nodal array by walking the field table, discarding any earlier values.
 */
#include "common/nodal_fields.h"

#include "common/nodal_field_table.h"

namespace lf {

void NodalFields::resize(int numNod) {
    for (const NodalFieldInfo& f : nodalFieldTable) (this->*f.member).assign(static_cast<std::size_t>(numNod) + 1, 0.0);
}

} // namespace lf
