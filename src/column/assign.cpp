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
GridSample takeSample(const GivenSamples* given, const ColumnInputs& in, DatasetRole role, double lon, double lat,
                      UnknownCorners rule = UnknownCorners::Missing) {
    const std::size_t d = roleIndex(role);
    if (given && given->has[d]) return given->sample[d];
    return sampleDataGrid(*in.datasets[role], lon, lat, rule);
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

    const GridSample elevation = takeSample(given, in, DatasetRole::Elevation, lon, lat);
    if (noData(elevation, in.datasets[DatasetRole::Elevation])) return r;
    r.ELEV = r.taken[roleIndex(DatasetRole::Elevation)] = elevation.value;
    foldSample(flags, elevation);

    // Unknown corners (ages of 200 Ma or more, or missing) are never averaged
    // into an age; a node the known ones do not carry has an unknown age.
    const GridSample ageSample = takeSample(given, in, DatasetRole::SeafloorAge, lon, lat, UnknownCorners::MissingOrAge200);
    const double age = ageSample.unknown ? unknownSeafloorAge : ageSample.value;
    if (!ageSample.unknown) r.taken[roleIndex(DatasetRole::SeafloorAge)] = ageSample.value;
    foldSample(flags, ageSample);

    // A heat-flow of 0.3 in the grid file asks for a new value: from the
    // seafloor's age where it is known, else from the heat-flow dataset.
    double q = entryHeatFlow;
    if (std::fabs(entryHeatFlow - 0.3) <= 0.001) {
        const GridSample hf = takeSample(given, in, DatasetRole::HeatFlow, lon, lat);
        if (noData(hf, in.datasets[DatasetRole::HeatFlow])) return r;
        r.taken[roleIndex(DatasetRole::HeatFlow)] = hf.value;
        foldSample(flags, hf);
        if (age >= unknownSeafloorAge) q = hf.value;
        else if (age <= 0.0) q = hfMax;
        else q = ageHeatFlow(age);
    }
    r.dQdTdA = heatFlowWithinLimits(q, r.ELEV);

        const GridSample crust = takeSample(given, in, DatasetRole::CrustalThickness, lon, lat);
        if (noData(crust, in.datasets[DatasetRole::CrustalThickness])) return r;
        r.taken[roleIndex(DatasetRole::CrustalThickness)] = crust.value;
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
        const GridSample mantle = takeSample(given, in, DatasetRole::Mantle, lon, lat);
        if (noData(mantle, in.datasets[DatasetRole::Mantle])) return r;
        const double v = r.taken[roleIndex(DatasetRole::Mantle)] = mantle.value;
        tL = in.datasets.mantleKind == MantleKind::TravelTime ? (noLithosphereDelay - v) / delayPerMetre : v + r.ELEV - zM;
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
