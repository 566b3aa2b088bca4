#include "column/assign.h"

#include <cmath>

#include "column/age_tables.h"
#include "column/column_choice.h"
#include "column/geotherm.h"
#include "column/sampling.h"
#include "common/limits.h"

namespace lf {

namespace {

// A travel-time anomaly of 1.636 s means no mantle lithosphere; each metre of
// it delays the S-wave by this many seconds.
constexpr double noLithosphereDelay = 1.636;
constexpr double delayPerMetre = 1.7576470588235293E-5;

// The sample of dataset d (in the order of the units) that the node takes:
// the one given, or the point sample at its position.
GridSample takeSample(const GivenSamples* given, int d, const DataGrid& g, double lon, double lat,
                      UnknownCorners rule = UnknownCorners::Missing) {
    const auto du = static_cast<std::size_t>(d);
    if (given && given->has[du]) return given->sample[du];
    return sampleDataGrid(g, lon, lat, rule);
}

} // namespace

ColumnResult chooseColumn(Units& io, const ColumnInputs& in, double lon, double lat, double entryHeatFlow,
                          const GivenSamples* given) {
    ColumnResult r;
    OutsideFlags flags;

    // A dataset other than the ages with no usable value at the node ends the
    // node's computation; the caller stops the run naming it.
    auto noData = [&r](const GridSample& s, const DataGrid* g) {
        if (s.unknown) r.noDataIn = g;
        return s.unknown;
    };

    const GridSample elevation = takeSample(given, 0, *in.elevationGrid, lon, lat);
    if (noData(elevation, in.elevationGrid)) return r;
    r.ELEV = r.taken[0] = elevation.value;
    foldSample(flags, elevation);

    // Unknown corners (ages of 200 Ma or more, or missing) are never averaged
    // into an age; a node the known ones do not carry has an unknown age.
    const GridSample ageSample = takeSample(given, 2, *in.ageGrid, lon, lat, UnknownCorners::MissingOrAge200);
    const double age = ageSample.unknown ? unknownSeafloorAge : ageSample.value;
    if (!ageSample.unknown) r.taken[2] = ageSample.value;
    foldSample(flags, ageSample);

    // A heat-flow of 0.3 in the grid file asks for a new value: from the
    // seafloor's age where it is known, else from the heat-flow dataset.
    double q = entryHeatFlow;
    if (std::fabs(entryHeatFlow - 0.3) <= 0.001) {
        const GridSample hf = takeSample(given, 1, *in.heatFlowGrid, lon, lat);
        if (noData(hf, in.heatFlowGrid)) return r;
        r.taken[1] = hf.value;
        foldSample(flags, hf);
        if (age >= unknownSeafloorAge) q = hf.value;
        else if (age <= 0.0) q = hfMax;
        else q = ageHeatFlow(age);
    }
    r.dQdTdA = heatFlowWithinLimits(q, r.ELEV);

    const GridSample crust = takeSample(given, 3, *in.crustGrid, lon, lat);
    if (noData(crust, in.crustGrid)) return r;
    r.taken[3] = crust.value;
    foldSample(flags, crust);
    double zM = crust.value > zMMin ? crust.value : zMMin;
    r.zMNode = zM = zM < zMMax ? zM : zMMax;
    r.flags.crustAtLower = zM == zMMin;
    r.flags.crustAtUpper = zM == zMMax;

    writeOutsideWarning(io, in.logUnit, flags, lon, lat);
    r.flags.outsideFar = flags.outsideFar;
    r.flags.outsideSlightly = flags.outsideSlightly && !flags.outsideFar;

    // The mantle lithosphere: the table's whole lithosphere less the crust on
    // seafloor of known age, otherwise from the mantle dataset (whose position
    // takes no part in the warning).
    double tL;
    if (age < unknownSeafloorAge) {
        tL = 1000.0 * ageThickness(age) - zM;
    } else {
        const GridSample mantle = takeSample(given, 4, *in.mantleGrid, lon, lat);
        if (noData(mantle, in.mantleGrid)) return r;
        const double v = r.taken[4] = mantle.value;
        tL = in.mantleKind == MantleKind::TravelTime ? (noLithosphereDelay - v) / delayPerMetre : v + r.ELEV - zM;
    }
    tL = tL > 0.0 ? tL : 0.0;
    const double tLUpper = zLMax - zM;
    r.tLNode = tL < tLUpper ? tL : tLUpper;
    r.flags.lithosphereAtLimit = tL >= tLUpper;
    return r;
}

ColumnResult Assign(Units& io, const ColumnInputs& in, double lon, double lat, double entryHeatFlow,
                    const GivenSamples* given) {
    ColumnResult r = chooseColumn(io, in, lon, lat, entryHeatFlow, given);
    if (r.noDataIn) return r;
    balanceColumn(io, in, lon, lat, r);
    return r;
}

} // namespace lf
