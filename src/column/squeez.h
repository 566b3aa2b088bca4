#pragma once
#include "common/parameter_set.h"
#include "common/units.h"

namespace lf {

// The eight coefficients of a two-layer geotherm: crust T(z) = g[0] + g[1] z +
// g[2] z^2 + g[3] z^3, mantle T(zeta) = g[4] + g[5] zeta + g[6] zeta^2 + g[7] zeta^3,
// zeta = z - zM (geoth1..geoth8 are g[0]..g[7]).
using Geotherm = double[8];

// The reference rise column: 2.7 km of water over 5.0 km of crust at the
// surface temperature over asthenosphere, in cells of oneKm from sea level
// down. The same for every node of a run.
struct RiseColumn {
    bool built = false;              // set by buildRiseColumn
    double dz = 0;
    double riseDensity[301] = {};    // [1..300]
    double risePressure[301] = {};   // [0..300]
};

// The rise of a run, from its parameters (alphaT, tSurf, rhoBar of the crust,
// rhoH2O, rhoAst, gMean and oneKm).
RiseColumn buildRiseColumn(const ParameterSet& p);

// The excess of the rise's pressure over the column's at the column's base
// (Pa), for a column of crustal thickness zM and lithosphere thickness U with
// the geotherm geoth and a uniform chemical density anomaly. The column takes
// alphaT, rhoBar, temLim, rhoH2O and gMean of the parameters. Stops the run
// with the capacity message on messageUnit when the column reaches deeper than
// the reference column.
double SQUEEZ(Units& io, int messageUnit, const RiseColumn& rise, const ParameterSet& p,
              double chemicalDeltaRho, double elevation, const Geotherm& geoth, double zM, double U);

} // namespace lf
