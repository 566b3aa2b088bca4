#include "verify/fault_dips.h"

#include <array>
#include <cmath>

#include "common/capacities.h"
#include "common/fields.h"

namespace lf {
namespace {

constexpr double halfPi = 1.5707963267949;

// Weights (1 - s, s) of dip1 and dip2 at the 7 Gauss-Legendre points along a
// fault element, s running from n1 (0) to n2 (1).
constexpr std::array<std::array<double, 2>, 7> dipWeights{{
    {0.9745539, 0.0254461},
    {0.8707656, 0.1292344},
    {0.7029226, 0.2970774},
    {0.5, 0.5},
    {0.2970774, 0.7029226},
    {0.1292344, 0.8707656},
    {0.0254461, 0.9745539},
}};

// A held dip in degrees as the messages show it: dips toward n4 and n3 negative.
double shownDip(double dip) {
    double degrees = dip * radToDeg;
    if (degrees > 90) degrees -= 180;
    return degrees;
}

void writeClosing(Units& io, int messageUnit) {
    writeRecord(io, messageUnit, " SUCH ELEMENTS ARE INACCURATE AND NOT RECOMMENDED.");
    writeRecord(io, messageUnit, " PREFERABLY EACH ELEMENT SHOULD BE OF A SINGLE TYPE.");
    writeRecord(io, messageUnit, " (REMEMBER, DIP NEED NOT BE CONTINUOUS FROM ONE FAULT ELEMENT TO THE NEXT.)");
}

void writeHeading(Units& io, int messageUnit, int i) {
    writeRecord(io, messageUnit, " ");
    writeRecord(io, messageUnit, " ");
    writeRecord(io, messageUnit, " CAUTION:");
    writeRecord(io, messageUnit, Rec(" FAULT ELEMENT ").i(i, 6).a(" HAS DIPS OF "));
}

} // namespace

void classifyFaultDips(Units& io, const FiniteElementGrid& grid, double strikeSlipWedge, int messageUnit) {
    static constexpr const char* strikeSlipLabel = "(STRIKE-SLIP ONLY)   ";
    static constexpr const char* dipSlipLabel = "(DIP SLIP IS ALLOWED)";
    for (int i = 1; i <= grid.nFl; ++i) {
        const double dip1 = grid.faultDips[i][0], dip2 = grid.faultDips[i][1];
        // Deviations from vertical.
        const double d1 = dip1 - halfPi, d2 = dip2 - halfPi;
        const bool strike1 = strikeSlipWedge >= std::fabs(d1);
        const bool strike2 = strikeSlipWedge >= std::fabs(d2);
        if (strike1 != strike2) {
            writeHeading(io, messageUnit, i);
            writeRecord(io, messageUnit, Rec(" ").f(shownDip(dip1), 7, 2).a(" DEGREES ")
                                        .a(strike1 ? strikeSlipLabel : dipSlipLabel));
            writeRecord(io, messageUnit, Rec(" ").f(shownDip(dip2), 7, 2).a(" DEGREES ")
                                        .a(strike2 ? strikeSlipLabel : dipSlipLabel));
            writeRecord(io, messageUnit, " WHICH MAKES IT MIXED-MODE.");
            writeClosing(io, messageUnit);
            continue;
        }
        // Both ends alike: count the strike-slip points along the element.
        int strikePoints = 0;
        for (const auto& w : dipWeights)
            if (std::fabs(w[0] * d1 + w[1] * d2) <= strikeSlipWedge) ++strikePoints;
        if (strikePoints == 0 || strikePoints == 7) continue;
        const bool mostlyStrikeSlip = strikePoints >= 4;
        writeHeading(io, messageUnit, i);
        writeRecord(io, messageUnit, Rec(" ").f(shownDip(dip1), 7, 2).a(" DEGREES, AND"));
        writeRecord(io, messageUnit, Rec(" ").f(shownDip(dip2), 7, 2).a(" DEGREES"));
        if (mostlyStrikeSlip) {
            writeRecord(io, messageUnit, " WHICH APPEAR TO MAKE IT STRIKE-SLIP.");
            writeRecord(io, messageUnit, " HOWEVER, THESE VALUES ARE SUCH THAT DIP-SLIP");
            writeRecord(io, messageUnit, " IS PERMITTED AT ONE OR MORE INTEGRATION POINTS.");
        } else {
            writeRecord(io, messageUnit, " WHICH APPEAR TO MAKE IT FREE-SLIPPING.");
            writeRecord(io, messageUnit, " HOWEVER, THESE VALUES ARE SUCH THAT DIP-SLIP");
            writeRecord(io, messageUnit, " IS PROHIBITED AT ONE OR MORE INTEGRATION POINTS.");
        }
        writeClosing(io, messageUnit);
    }
}

} // namespace lf
