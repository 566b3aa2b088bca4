#include "verify/element_distortion.h"

#include "common/fields.h"
#include "common/stop.h"

#include <string>
#include <vector>

namespace lf {

void checkElementDistortion(const MessageSink& out, const ElementGeometry& geo, int numEl) {
    // Every element is checked; the stop lists all the failures.
    std::vector<std::string> block;
    for (int e = 1; e <= numEl; ++e) {
        for (int m = 1; m <= 7; ++m) {
            const double area = geo.chordArea[e];
            const double detJ = geo.areaJacobian[e][m - 1];
            if (area * detJ <= 0) {
                block.emplace_back(" ");
                block.push_back(Rec(" EXCESSIVELY DISTORTED ELEMENT LEADS TO NEGATIVE AREA AT POINT ").i(m, 1)
                                    .a(" IN ELEMENT ").i(e, 5).str());
                // The record's first character is the A of AREA. The 1P scale
                // factor shifts the exponent field only; detJ is written as it is.
                block.push_back(Rec("AREA = ").p1().e(area, 12, 4).a("   detJ: ").f(detJ, 12, 6).str());
            }
        }
    }
    if (!block.empty()) stopWith(out, block);
}

} // namespace lf
