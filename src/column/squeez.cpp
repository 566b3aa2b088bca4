#include "column/squeez.h"

#include <cmath>
#include <stdexcept>

#include "common/capacities.h"
#include "common/fields.h"
#include "common/stop.h"

namespace lf {

namespace {

// Pref(zs): the rise's pressure at zs below sea level, linear within a cell.
// The cell index stops at 299 so that the bottom of the column gives
// risePressure(300) (the capacity test keeps zs within the column).
inline double referencePressure(const RiseColumn& rise, double zs) {
    if (zs <= 0.0) return 0.0;
    const double y = zs / rise.dz;
    const double yk = y < nDRef - 1 ? y : nDRef - 1;
    const int k = static_cast<int>(yk);
    const double f = y - k;
    return rise.risePressure[k] + f * (rise.risePressure[k + 1] - rise.risePressure[k]);
}

// Capacity: the base, zBase below sea level, must lie within the rise's cells.
// m is zBase in cells rounded up; it is held in floating point before the
// conversion, so an absurd depth shows as asterisks. The message names the
// procedure as the program always has, and its first line ends in a blank.
void checkDepthCapacity(Units& io, int messageUnit, double zBase, double dz) {
    const double cells = zBase / dz;
    double m = std::trunc(cells);
    if (cells > m) m += 1.0;
    if (m > nDRef) {
        const double shown = m < 1e10 ? m : 1e10;
        stopWith({io, messageUnit}, {" IN SUBPROGRAM SQUEEZ, PARAMETER nDRef ",
                                     Rec("    MUST BE INCREASED TO AT LEAST ").i(static_cast<std::int64_t>(shown), 10)});
    }
}

enum class Layer { water, crust, mantle };

// Rock density at depth in the crust (z) or the mantle (zeta = z - zM), with
// the chemical anomaly; above temLim the density no longer decreases.
struct ColumnDensity {
    const Geotherm& g;
    double a1, a2, rb1, rb2, tl1, tl2, chemical;

    double crust(double z) const {
        const double t = g[0] + g[1] * z + g[2] * z * z + g[3] * z * z * z;
        return (1.0 - a1 * (t < tl1 ? t : tl1)) * rb1 + chemical;
    }
    double mantle(double zeta) const {
        const double t = g[4] + g[5] * zeta + g[6] * zeta * zeta + g[7] * zeta * zeta * zeta;
        return (1.0 - a2 * (t < tl2 ? t : tl2)) * rb2 + chemical;
    }
};

// Where the integration starts and what it has reached: z below the land
// surface, zs below sea level, the density at the top of the next step.
struct ColumnStep {
    double z, zs, rhoTop;
    Layer previous;
};

// The top: the land surface (pressure zero, the crust at geoth1 without the
// temLim bound) or the sea surface.
ColumnStep columnTop(const ColumnDensity& c, double elevation, double rhoH2O) {
    if (elevation > 0.0) return {0.0, -elevation, (1.0 - c.a1 * c.g[0]) * c.rb1 + c.chemical, Layer::crust};
    return {elevation, 0.0, rhoH2O, Layer::water};
}

} // namespace

RiseColumn buildRiseColumn(const ParameterSet& p) {
    // Cells 3 and 8 hold the mixtures of the cells that the sea floor and the
    // Moho cross.
    RiseColumn rise;
    const double rhoC0 = (1.0 - p.alphaT[0] * p.tSurf) * p.rhoBar[0];
    const double dz = p.oneKm;
    rise.dz = dz;
    for (int k = 1; k <= nDRef; ++k) {
        double rho;
        if (k <= 2) rho = p.rhoH2O;
        else if (k == 3) rho = 0.7 * p.rhoH2O + 0.3 * rhoC0;
        else if (k <= 7) rho = rhoC0;
        else if (k == 8) rho = 0.3 * p.rhoAst + 0.7 * rhoC0;
        else rho = p.rhoAst;
        rise.riseDensity[k] = rho;
    }
    rise.risePressure[0] = 0.0;
    for (int k = 1; k <= nDRef; ++k)
        rise.risePressure[k] = rise.risePressure[k - 1] + p.gMean * dz * rise.riseDensity[k];
    rise.built = true;
    return rise;
}

double SQUEEZ(Units& io, int messageUnit, const RiseColumn& rise, const ParameterSet& p,
              double chemicalDeltaRho, double elevation, const Geotherm& geoth, double zM, double U) {
    if (!rise.built) throw std::logic_error("SQUEEZ: the rise column has not been built");
    const double dz = rise.dz, gMean = p.gMean, rhoH2O = p.rhoH2O;
    const double zBase = U - elevation;
    checkDepthCapacity(io, messageUnit, zBase, dz);

    const ColumnDensity c{geoth,        p.alphaT[0], p.alphaT[1], p.rhoBar[0],
                          p.rhoBar[1],  p.temLim[0], p.temLim[1], chemicalDeltaRho};
    ColumnStep s = columnTop(c, elevation, rhoH2O);

    // D = reference pressure minus the column's pressure at the same depth
    // below sea level, both zero at the top. Each full step adds the rise's
    // increase over the step less g dz times the step's mean density; the
    // steps that cross the sea floor or the Moho weight their two densities by
    // the part of the step below the crossing.
    const long n = static_cast<long>((zBase - s.zs) / dz);
    double D = 0.0, pPrev = 0.0;
    for (long step = 0; step < n; ++step) {
        s.z += dz;
        s.zs += dz;
        double rhoBot, wBot = 0.5;
        Layer layer;
        if (s.z <= 0.0) {
            rhoBot = rhoH2O;
            layer = Layer::water;
        } else if (s.z <= zM) {
            rhoBot = c.crust(s.z);
            layer = Layer::crust;
            if (s.previous == Layer::water) wBot = s.z / dz;
        } else {
            rhoBot = c.mantle(s.z - zM);
            layer = Layer::mantle;
            if (s.previous == Layer::crust) wBot = (s.z - zM) / dz;
        }
        const double rhoStep = (1.0 - wBot) * s.rhoTop + wBot * rhoBot;
        const double pr = referencePressure(rise, s.zs);
        D += (pr - pPrev) - gMean * dz * rhoStep;
        pPrev = pr;
        s.rhoTop = rhoBot;
        s.previous = layer;
    }

    // The last partial step, 0 <= h < dz, down to the base at z = U.
    const double h = zBase - s.zs;
    const double rhoBase = U <= zM ? c.crust(U) : c.mantle(U - zM);
    const double rhoStep = 0.5 * (s.rhoTop + rhoBase);
    D += (referencePressure(rise, zBase) - pPrev) - gMean * h * rhoStep;
    return D;
}

} // namespace lf
