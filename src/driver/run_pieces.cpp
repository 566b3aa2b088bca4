#include "driver/run_pieces.h"

#include "column/squeez.h"
#include "common/capacities.h"
#include "common/limits.h"
#include "common/unit_numbers.h"
#include "datasets/dataset_table.h"
#include "datasets/dataset_dispatch.h"
#include "driver/node_loop.h"
#include "driver/plate_names.h"
#include "driver/run_place.h"
#include "grid/grid_reader.h"
#include "params/parameter_file.h"
#include "verify/verify_grid.h"

namespace lf {

ParameterSet readRunParameters(Units& io) {
    enterPhase(RunPhase::Parameters, unit::parameterFile);
    return readParameterFile(io, unit::parameterFile, unit::consoleMessages, plateNames, 0.0);
}

double baseOfLithosphereTemperature(const ParameterSet& p) { return p.tAdiab + p.gradie * 100000.0; }

void readRunGrid(Units& io, FiniteElementGrid& grid, NodalFields& nodal) {
    enterPhase(RunPhase::Grid, unit::inputGrid);
    readGrid(io, unit::inputGrid, unit::consoleMessages, maxDOF, maxEl, maxFEl, maxNod, grid, nodal);
}

void verifyRunGrid(Units& io, FiniteElementGrid& grid, const ParameterSet& p) {
    enterPhase(RunPhase::Verification);
    verifyGridTopology({io, unit::consoleMessages}, grid, p.radius, runStrikeSlipWedge);
}

DataGrid readRunDataset(Units& io, int datasetUnit, const std::vector<SamplePoint>& points, ValueSummary& values,
                        bool whole) {
    enterPhase(RunPhase::Datasets, datasetUnit);
    const DatasetInfo* d = datasetInfoOfUnit(datasetUnit);
    values = ValueSummary(d ? d->cuts : ValueCuts{});
    const bool mantle = d && d->role == DatasetRole::Mantle;
    return readDataset(io, datasetUnit, values, mantle || whole ? nullptr : &points);
}

ColumnInputs columnInputsOf(const RunDatasets& d, const ParameterSet& p, double tLAB) {
    ColumnInputs in;
    in.datasets = d;
    in.params = &p;
    in.tLAB = tLAB;
    in.logUnit = unit::log;
    in.messageUnit = unit::consoleMessages;
    enterPhase(RunPhase::Rise);
    in.rise = buildRiseColumn(p);
    return in;
}

void writeLogHead(const MessageSink& log, const MessageSink* console) {
    log(logFirstLine);
    if (console) writeLimitsBlock(*console);
    writeLimitsBlock(log);
    writeResultsHeading(log);
}

void writeResultsHeading(const MessageSink& log) {
    log.lines({" ", "Table of results, possibly interrupted by", "warning messages from subprogram -Assign-:"});
}

} // namespace lf
