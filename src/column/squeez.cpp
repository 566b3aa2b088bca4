#include "column/squeez.h"

#include <cmath>

#include "common/capacities.h"
#include "common/fields.h"
#include "common/stop.h"

namespace lf {

namespace {

// The rise: 2.7 km of water over 5.0 km of crust at surface temperature over
// asthenosphere, in cells of height dz from sea level down. Cells 3 and 8 hold
// the mixtures of the cells that the sea floor and the Moho cross.
void buildRise(RiseColumn& rise, double alphaT1, double geoth1, double rhoBar1, double rhoH2O,
               double rhoAst, double gMean, double dz) {
    const double rhoC0 = (1.0 - alphaT1 * geoth1) * rhoBar1;
    rise.dz = dz;
    for (int k = 1; k <= nDRef; ++k) {
        double rho;
        if (k <= 2) rho = rhoH2O;
        else if (k == 3) rho = 0.7 * rhoH2O + 0.3 * rhoC0;
        else if (k <= 7) rho = rhoC0;
        else if (k == 8) rho = 0.3 * rhoAst + 0.7 * rhoC0;
        else rho = rhoAst;
        rise.riseDensity[k] = rho;
    }
    rise.risePressure[0] = 0.0;
    for (int k = 1; k <= nDRef; ++k)
        rise.risePressure[k] = rise.risePressure[k - 1] + gMean * dz * rise.riseDensity[k];
    rise.built = true;
}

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

enum class Layer { water, crust, mantle };

} // namespace

double SQUEEZ(Units& io, RiseColumn& rise, const Pair& alphaT, double chemicalDeltaRho,
              double elevation, const Geotherm& geoth, double gMean, int outUnit, double oneKm,
              double rhoAst, const Pair& rhoBar, double rhoH2O, const Pair& temLim, double zM,
              double U) {
    if (!rise.built)
        buildRise(rise, alphaT[0], geoth[0], rhoBar[0], rhoH2O, rhoAst, gMean, oneKm);
    const double dz = rise.dz;

    // Capacity: the base, zBase below sea level, must lie within the rise's
    // cells. m is zBase in cells rounded up; it is held in floating point
    // before the conversion, so an absurd depth shows as asterisks.
    const double zBase = U - elevation;
    const double cells = zBase / dz;
    double m = std::trunc(cells);
    if (cells > m) m += 1.0;
    if (m > nDRef) {
        writeRecord(io, outUnit, " IN SUBPROGRAM SQUEEZ, PARAMETER nDRef ");
        const double shown = m < 1e10 ? m : 1e10;
        writeRecord(io, outUnit, Rec("    MUST BE INCREASED TO AT LEAST ").i(static_cast<std::int64_t>(shown), 10));
        fatalStop(io);
    }

    // Rock density at temperature T in layer 1 (crust) or 2 (mantle); above
    // temLim the density no longer decreases.
    const double a1 = alphaT[0], a2 = alphaT[1];
    const double rb1 = rhoBar[0], rb2 = rhoBar[1];
    const double tl1 = temLim[0], tl2 = temLim[1];
    auto crustDensity = [&](double z) {
        const double t = geoth[0] + geoth[1] * z + geoth[2] * z * z + geoth[3] * z * z * z;
        return (1.0 - a1 * (t < tl1 ? t : tl1)) * rb1 + chemicalDeltaRho;
    };
    auto mantleDensity = [&](double zeta) {
        const double t = geoth[4] + geoth[5] * zeta + geoth[6] * zeta * zeta + geoth[7] * zeta * zeta * zeta;
        return (1.0 - a2 * (t < tl2 ? t : tl2)) * rb2 + chemicalDeltaRho;
    };

    // The top: the land surface (pressure zero, the crust at geoth1 without
    // the temLim bound) or the sea surface.
    double z, zs, rhoTop;
    Layer previous;
    if (elevation > 0.0) {
        z = 0.0;
        zs = -elevation;
        rhoTop = (1.0 - a1 * geoth[0]) * rb1 + chemicalDeltaRho;
        previous = Layer::crust;
    } else {
        z = elevation;
        zs = 0.0;
        rhoTop = rhoH2O;
        previous = Layer::water;
    }

    // D = reference pressure minus the column's pressure at the same depth
    // below sea level, both zero at the top. Each full step adds the rise's
    // increase over the step less g dz times the step's mean density; the
    // steps that cross the sea floor or the Moho weight their two densities by
    // the part of the step below the crossing.
    const long n = static_cast<long>((zBase - zs) / dz);
    double D = 0.0, pPrev = 0.0;
    for (long step = 0; step < n; ++step) {
        z += dz;
        zs += dz;
        double rhoBot, wBot = 0.5;
        Layer layer;
        if (z <= 0.0) {
            rhoBot = rhoH2O;
            layer = Layer::water;
        } else if (z <= zM) {
            rhoBot = crustDensity(z);
            layer = Layer::crust;
            if (previous == Layer::water) wBot = z / dz;
        } else {
            rhoBot = mantleDensity(z - zM);
            layer = Layer::mantle;
            if (previous == Layer::crust) wBot = (z - zM) / dz;
        }
        const double rhoStep = (1.0 - wBot) * rhoTop + wBot * rhoBot;
        const double p = referencePressure(rise, zs);
        D += (p - pPrev) - gMean * dz * rhoStep;
        pPrev = p;
        rhoTop = rhoBot;
        previous = layer;
    }

    // The last partial step, 0 <= h < dz, down to the base at z = U.
    const double h = zBase - zs;
    const double rhoBase = U <= zM ? crustDensity(U) : mantleDensity(U - zM);
    const double rhoStep = 0.5 * (rhoTop + rhoBase);
    D += (referencePressure(rise, zBase) - pPrev) - gMean * h * rhoStep;
    return D;
}

} // namespace lf
