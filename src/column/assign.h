#pragma once
#include <array>
#include <limits>

#include "column/sampling.h"
#include "column/squeez.h"
#include "common/data_grid.h"
#include "common/nodal_fields.h"
#include "common/parameter_set.h"
#include "common/run_datasets.h"
#include "common/unit_numbers.h"
#include "common/units.h"

namespace lf {

// The constant inputs of the column solution, the same for every node.
struct ColumnInputs {
    RunDatasets datasets;       // the run's datasets, and the mantle dataset's kind
    const ParameterSet* params = nullptr;
    double tLAB = 0;            // K, temperature of the base of the lithosphere
    int logUnit = unit::log;
    int messageUnit = unit::consoleMessages;
    RiseColumn rise;            // the reference column, built from *params by buildRiseColumn
};

// What the column solution of a node did, for the run's summary: the warning
// and the errors it wrote to the log, and the limits its values ended at.
struct ColumnFlags {
    bool outsideFar = false;           // the far-outside warning was written
    bool outsideSlightly = false;      // the slightly-outside warning was written (never with the far one)
    bool notIsostatic = false;         // the error "IS NOT ISOSTATIC WITH RISE" was written
    bool noAdiabat = false;            // the error "DOES NOT CONNECT TO ASTHENOSPHERE ADIABAT" was written
    bool heatFlowAtLower = false;      // dQdTdA ended at the lower heat-flow limit
    bool heatFlowAtUpper = false;      // dQdTdA ended at hfMax
    bool crustAtLower = false;         // zMNode ended at zMMin
    bool crustAtUpper = false;         // zMNode ended at zMMax
    bool lithosphereAtLimit = false;   // crust plus mantle lithosphere ended held at zLMax
    bool chemicalAtLimit = false;      // chemical_Delta_rho ended at +chemMax or -chemMax
};

// A dataset value a node did not take.
inline constexpr double notTaken = std::numeric_limits<double>::quiet_NaN();

// The six nodal values of one node.
struct ColumnResult : NodeValues {
    ColumnFlags flags;
    // A dataset that has no usable value at the node (its values around the
    // node are missing); the other values are then not computed.
    const DataGrid* noDataIn = nullptr;
    // The value the node took from each dataset, in the order of the dataset
    // units (elevation, heat-flow, age, crust, mantle): NaN for a dataset the
    // solution did not consult, and for an unknown age.
    std::array<double, 5> taken{notTaken, notTaken, notTaken, notTaken, notTaken};
};

// Samples a node takes in place of sampling the datasets at its position (the
// means over its part of the surface), in the order of the dataset units;
// has[d] false: dataset d is sampled at the position as always. A given sample
// is used as a point sample is: unknown means no usable value there.
struct GivenSamples {
    std::array<bool, 5> has{};
    std::array<GridSample, 5> sample{};
};

// The column solution of one node at (lon, lat) in degrees, with the node's
// entry heat-flow. Writes the node's warnings and errors to the log.
// With given, the datasets it has samples for are not sampled.
ColumnResult Assign(Units& io, const ColumnInputs& in, double lon, double lat, double entryHeatFlow,
                    const GivenSamples* given = nullptr);

} // namespace lf
