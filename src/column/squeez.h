#pragma once
#include "common/parameter_set.h"
#include "common/units.h"

namespace lf {

// The eight coefficients of a two-layer geotherm: crust T(z) = g[0] + g[1] z +
// g[2] z^2 + g[3] z^3, mantle T(zeta) = g[4] + g[5] zeta + g[6] zeta^2 + g[7] zeta^3,
// zeta = z - zM (geoth1..geoth8 are g[0]..g[7]).
using Geotherm = double[8];

// The reference rise column, built on the first call of SQUEEZ and kept.
struct RiseColumn {
    bool built = false;
    double dz = 0;
    double riseDensity[301] = {};    // [1..300]
    double risePressure[301] = {};   // [0..300]
};

// The excess of the rise's pressure over the column's at the column's base
// (Pa). Stops the run with the capacity message on outUnit when the column
// reaches deeper than the reference column.
double SQUEEZ(Units& io, RiseColumn& rise, const Pair& alphaT, double chemicalDeltaRho,
              double elevation, const Geotherm& geoth, double gMean, int outUnit, double oneKm,
              double rhoAst, const Pair& rhoBar, double rhoH2O, const Pair& temLim, double zM,
              double U);

} // namespace lf
