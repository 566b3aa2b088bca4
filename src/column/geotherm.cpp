#include "column/geotherm.h"

#include <cmath>

#include "common/fields.h"
#include "common/limits.h"

namespace lf {

namespace {

void writeNodeError(Units& io, int logUnit, double lon, double lat, const char* text) {
    writeRecord(io, logUnit, " ");
    writeRecord(io, logUnit, Rec("           ERROR: (").f(lon, 8, 3).a("E, ").f(lat, 7, 3).a(text));
}

} // namespace

CooledGeotherm coolGeotherm(double q, double zM, double tL, double elevation, const Pair& conduc,
                            const Pair& radio, double tSurf, double tLAB) {
    const double kc = conduc[0], km = conduc[1];
    const double hc = radio[0], hm = radio[1];
    const double t0 = tSurf, ta = tLAB;

    // Steady conduction with heat production H in each layer:
    // T = T0 + (q/kc) z - Hc/(2 kc) z^2 in the crust, and in the mantle
    // T = m1 + m2 zeta + m3 zeta^2 with m3 = -Hm/(2 km).
    const double c2 = q / kc;
    const double c3 = -hc / (2.0 * kc);
    const double m3 = -hm / (2.0 * km);
    const double tM = t0 + c2 * zM + c3 * zM * zM;

    // A crust that is hotter than the base isotherm at the Moho: lower the
    // heat-flow until the crust alone reaches tLAB there.
    double m1;
    if (tM > ta) {
        q = heatFlowWithinLimits(q - (tM - ta) * kc / zM, elevation);
        m1 = ta;
    } else {
        m1 = tM;
    }
    // The mantle's steady gradient takes the flux left after the crust's heat
    // production.
    const double m2 = (q - hc * zM) / km;

    // A perturbation delta z^2 of the whole column (continuous across the
    // Moho) moves the base temperature to tLAB: delta = -(Tb - Ta)/U^2, and the
    // cooling curvature is the second derivative it removes, -2 delta.
    double u = zM + tL;
    const double tB = m1 + m2 * tL + m3 * tL * tL;
    double delta = -(tB - ta) / (u * u);
    double curvature = -2.0 * delta;

    // Cooling makes the mantle geotherm peak at zeta = m2 / (-2 (m3 + delta)).
    // A base below that peak would be colder than the peak; thin the mantle
    // lithosphere to the thickness at which the cooled geotherm, delta
    // recomputed for it, reaches tLAB with zero gradient.
    if (curvature > 0.0) {
        const double zPeak = m2 / (-2.0 * (m3 + delta));
        if (tL > zPeak && zPeak > 0.0) {
            double thin = (m1 - ta - m2 * zM + m3 * zM * zM) / (m3 * zM - 0.5 * m2) - zM;
            thin = thin < tL ? thin : tL;
            tL = thin > 0.0 ? thin : 0.0;
            u = zM + tL;
            delta = -((m1 - ta) + m3 * tL * tL + m2 * tL) / (u * u);
            curvature = -2.0 * delta;
        }
    }

    CooledGeotherm g;
    g.q = q;
    g.tL = tL;
    g.coolingCurvature = curvature;
    delta = -0.5 * curvature;
    g.geoth[0] = t0;
    g.geoth[1] = q / kc;
    g.geoth[2] = c3 + delta;
    g.geoth[3] = 0.0;
    g.geoth[4] = t0 + g.geoth[1] * zM + g.geoth[2] * zM * zM;
    g.geoth[5] = (q - hc * zM - km * curvature * zM) / km;   // m2 + 2 delta zM
    g.geoth[6] = m3 + delta;
    g.geoth[7] = 0.0;
    return g;
}

void balanceColumn(Units& io, const ColumnInputs& in, double lon, double lat, ColumnResult& r) {
    const ParameterSet& p = *in.params;
    const CooledGeotherm g =
        coolGeotherm(r.dQdTdA, r.zMNode, r.tLNode, r.ELEV, p.conduc, p.radio, p.tSurf, in.tLAB);
    r.dQdTdA = g.q;
    // Thinning takes the thickness away from the limit it may have been held at.
    if (g.tL < r.tLNode) r.flags.lithosphereAtLimit = false;
    r.tLNode = g.tL;
    r.flags.heatFlowAtUpper = g.q >= hfMax;
    r.flags.heatFlowAtLower = g.q <= heatFlowLowerLimit(r.ELEV);
    r.cooling_curvature = g.coolingCurvature;
    const double zM = r.zMNode, tL = g.tL, u = zM + tL;

    // D1 is the rise's excess pressure at the column's base; a uniform anomaly
    // Delta in crust and mantle adds U gMean Delta to the column's pressure
    // there, so Delta = D1 / (U gMean) balances it, within +-chemMax.
    const double d1 = SQUEEZ(io, in.messageUnit, in.rise, p, 0.0, r.ELEV, g.geoth, zM, u);
    double chem = d1 / (u * p.gMean);
    chem = chem < chemMax ? chem : chemMax;
    chem = chem > -chemMax ? chem : -chemMax;
    r.chemical_Delta_rho = chem;
    r.flags.chemicalAtLimit = chem == chemMax || chem == -chemMax;
    const double d2 = SQUEEZ(io, in.messageUnit, in.rise, p, chem, r.ELEV, g.geoth, zM, u);

    r.flags.notIsostatic = std::fabs(d2) > 4.0E7;
    if (r.flags.notIsostatic) writeNodeError(io, in.logUnit, lon, lat, "N) IS NOT ISOSTATIC WITH RISE:");
    const double tBase = g.geoth[4] + g.geoth[5] * tL + g.geoth[6] * tL * tL;
    r.flags.noAdiabat = std::fabs(tBase - in.tLAB) > 20.0;
    if (r.flags.noAdiabat) writeNodeError(io, in.logUnit, lon, lat, "N) DOES NOT CONNECT TO ASTHENOSPHERE ADIABAT");
}

} // namespace lf
