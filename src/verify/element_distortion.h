#pragma once
#include "common/stop.h"
#include "verify/element_geometry.h"

namespace lf {

// Step 4 of the verification: reports every integration point of every element
// (in element order, then point order) at which the chord area times the
// Jacobian is not positive, and stops the run after the last report if there
// was any.
void checkElementDistortion(const MessageSink& out, const ElementGeometry& geo, int numEl);

} // namespace lf
