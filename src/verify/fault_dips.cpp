/*
 * Compares the dips of each fault element with a wedge around vertical and writes a caution where
 * the element is not of one type throughout. The two ends are tested first; if they disagree, the
 * element is reported as mixed and its inner points are not looked at. Otherwise the dip is
 * interpolated to seven points and the ones inside the wedge are counted. The grid is only read,
 * and text goes out line by line through the sink.
 */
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
    // A dip of 120 degrees is shown as -60, while exactly 90 stays 90.
    double degrees = dip * radToDeg;
    if (degrees > 90) degrees -= 180;
    return degrees;
}

void writeClosing(const MessageSink& out) {
    out(" SUCH ELEMENTS ARE INACCURATE AND NOT RECOMMENDED.");
    out(" PREFERABLY EACH ELEMENT SHOULD BE OF A SINGLE TYPE.");
    out(" (REMEMBER, DIP NEED NOT BE CONTINUOUS FROM ONE FAULT ELEMENT TO THE NEXT.)");
}

void writeHeading(const MessageSink& out, int i) {
    out(" ");
    out(" ");
    out(" CAUTION:");
    out(Rec(" FAULT ELEMENT ").i(i, 6).a(" HAS DIPS OF "));
}

} // namespace

void classifyFaultDips(const MessageSink& out, const FiniteElementGrid& grid, double strikeSlipWedge) {
    static constexpr const char* strikeSlipLabel = "(STRIKE-SLIP ONLY)   ";
    static constexpr const char* dipSlipLabel = "(DIP SLIP IS ALLOWED)";
    for (int i = 1; i <= grid.nFl; ++i) {
        const double dip1 = grid.faultDips[i][0], dip2 = grid.faultDips[i][1];
        // Deviations from vertical.
        const double d1 = dip1 - halfPi, d2 = dip2 - halfPi;
        // The wedge is in radians like the dips, and a deviation equal to it still counts as
        // strike-slip.
        const bool strike1 = strikeSlipWedge >= std::fabs(d1);
        const bool strike2 = strikeSlipWedge >= std::fabs(d2);
        if (strike1 != strike2) {
            writeHeading(out, i);
            out(Rec(" ").f(shownDip(dip1), 7, 2).a(" DEGREES ")
                                        .a(strike1 ? strikeSlipLabel : dipSlipLabel));
            out(Rec(" ").f(shownDip(dip2), 7, 2).a(" DEGREES ")
                                        .a(strike2 ? strikeSlipLabel : dipSlipLabel));
            out(" WHICH MAKES IT MIXED-MODE.");
            writeClosing(out);
            continue;
        }
        // Both ends alike: count the strike-slip points along the element.
        int strikePoints = 0;
        // The weights average d1 and d2, so a split count needs ends that lean to opposite sides
        // of vertical. With a wedge of 0.2, d1 = -0.25 and d2 = 0.25, the two outermost points
        // deviate by about 0.237 and the other five by at most 0.185, so strikePoints is 5.
        for (const auto& w : dipWeights)
            if (std::fabs(w[0] * d1 + w[1] * d2) <= strikeSlipWedge) ++strikePoints;
        if (strikePoints == 0 || strikePoints == 7) continue;
        // Seven points cannot tie: 4 or more inside the wedge is a majority.
        const bool mostlyStrikeSlip = strikePoints >= 4;
        writeHeading(out, i);
        out(Rec(" ").f(shownDip(dip1), 7, 2).a(" DEGREES, AND"));
        out(Rec(" ").f(shownDip(dip2), 7, 2).a(" DEGREES"));
        if (mostlyStrikeSlip) {
            out(" WHICH APPEAR TO MAKE IT STRIKE-SLIP.");
            out(" HOWEVER, THESE VALUES ARE SUCH THAT DIP-SLIP");
            out(" IS PERMITTED AT ONE OR MORE INTEGRATION POINTS.");
        } else {
            out(" WHICH APPEAR TO MAKE IT FREE-SLIPPING.");
            out(" HOWEVER, THESE VALUES ARE SUCH THAT DIP-SLIP");
            out(" IS PROHIBITED AT ONE OR MORE INTEGRATION POINTS.");
        }
        writeClosing(out);
    }
}

} // namespace lf
