/*
 * Carries out the working steps of a run, from reading the parameters to writing the new grid. The
 * steps that read, verify, build or write call enterPhase before their work, so that elapsed time
 * and fault reports go to the right phase. Datasets pass through TakenDatasets: takeRunDatasets
 * fills its slots, indexed by role, and the summaries, notes and area means are then made from
 * them. A slot's summary is present just when the dataset was read from a unit, and later code
 * chooses its path by that.
 */
#include "driver/run_pieces.h"

#include "column/squeez.h"
#include "common/capacities.h"
#include "common/limits.h"
#include "common/unit_numbers.h"
#include "datasets/dataset_dispatch.h"
#include "datasets/dataset_notes.h"
#include "datasets/dataset_table.h"
#include "datasets/mantle_kind.h"
#include "driver/node_loop.h"
#include "driver/plate_names.h"
#include "driver/run_place.h"
#include "grid/grid_reader.h"
#include "grid/grid_writer.h"
#include "params/parameter_file.h"
#include "verify/verify_grid.h"

namespace lf {

ParameterSet readRunParameters(Units& io) {
    enterPhase(RunPhase::Parameters, unit::parameterFile);
    return readParameterFile(io, unit::parameterFile, unit::consoleMessages, plateNames, 0.0);
}

// The depth is in metres, so gradie is per metre: tAdiab 1500 and gradie 0.0003 give 1500 + 30 =
// 1530.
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
                        bool whole, const AreaRequest* area, std::vector<PartSum>* sums) {
    enterPhase(RunPhase::Datasets, datasetUnit);
    const DatasetInfo* d = datasetInfoOfUnit(datasetUnit);
    // Whatever values held before is discarded; a unit that has no entry in the dataset table gets
    // default cuts and is not treated as the mantle dataset.
    values = ValueSummary(d ? d->cuts : ValueCuts{});
    const bool mantle = d && d->role == DatasetRole::Mantle;
    // A null pointer in place of the points asks for the whole dataset, so points is ignored in
    // those cases.
    return readDataset(io, datasetUnit, values, mantle || whole ? nullptr : &points, area, sums);
}

double takeParametersInMemory(const ParameterSet& p) {
    enterPhase(RunPhase::Parameters);
    return baseOfLithosphereTemperature(p);
}

void takeRunDatasets(Units& io, TakenDatasets& t, const DatasetSources& sources,
                     const std::vector<SamplePoint>& points, const AreaRequest* area, NodesToHold nodes,
                     const std::function<void(const DatasetInfo&)>& before,
                     const std::function<void(const DatasetInfo&)>& after) {
    for (const DatasetInfo& d : datasetTable()) {
        if (before) before(d);
        const std::size_t i = roleIndex(d.role);
        const DatasetSource& s = sources[i];
        // Each dataset gets its own copy of the request, because ageRule differs by role and the
        // caller's area must stay unchanged.
        std::optional<AreaRequest> request;
        if (area) {
            request = *area;
            request->ageRule = d.role == DatasetRole::SeafloorAge;
        }
        const AreaRequest* r = request ? &*request : nullptr;
        if (s.grid) {
            enterPhase(RunPhase::Datasets);
            // An empty summary marks the slot as taken from memory; one left from an earlier use
            // would send takenSummary and the mantle test down the wrong path.
            t.values[i].reset();
            // Only a plain pointer is kept, so the grid must outlive the use of t.
            t.use[i] = s.grid.get();
            if (r) t.sums[i] = sumOverParts(*s.grid, *r);
        } else {
            // An empty path leaves the unit's binding as it stands.
            if (!s.path.empty()) bindUnitFile(io, d.unit, s.path);
            t.values[i].emplace();
            t.read[i] = readRunDataset(io, d.unit, points, *t.values[i], false, r, &t.sums[i]);
            // This points into t itself, so t must stay in place while use is needed; a copy would
            // still point at the first object's grids.
            t.use[i] = &t.read[i];
        }
        // Set before after is called, since takenSummary needs the kind for the mantle dataset.
        if (d.role == DatasetRole::Mantle)
            t.mantleKind = t.values[i] ? mantleKindOf(*t.values[i]) : mantleGridKindOf(*t.use[i]);
        if (d.role == DatasetRole::HeatFlow && nodes.grid) clampNodeHeatFlow(*nodes.grid, *nodes.nodal);
        if (after) after(d);
    }
}

DatasetSummary takenSummary(const TakenDatasets& t, DatasetRole role) {
    const std::size_t i = roleIndex(role);
    const auto kind = role == DatasetRole::Mantle ? std::optional(t.mantleKind) : std::nullopt;
    return t.values[i] ? summarizeDataset(*t.use[i], *t.values[i], role, kind) : summarizeDataset(*t.use[i], role, kind);
}

std::vector<std::string> datasetNoteLines(const TakenDatasets& t) {
    std::vector<std::string> lines;
    for (const DatasetInfo& d : datasetTable()) {
        const DatasetSummary s = takenSummary(t, d.role);
        lines.push_back(datasetNote(s));
        for (std::string& c : datasetCheckLines(s)) lines.push_back(std::move(c));
    }
    return lines;
}

AreaMeans takeAreaMeans(const FiniteElementGrid& grid, const TakenDatasets& t) {
    AreaMeans a;
    a.sampling = areaSamplesFrom(grid.numNod, t.sums);
    // Every role's use pointer is dereferenced here, so takeRunDatasets must have gone through the
    // whole table first, with an area for the sums.
    for (const DatasetInfo& d : datasetTable()) {
        const std::size_t i = roleIndex(d.role);
        a.notes.push_back(areaSamplingNote(d.unit, t.use[i]->file, d.name, a.sampling.counts[i]));
    }
    return a;
}

void writeRunGrid(Units& io, const FiniteElementGrid& grid, const NodalFields& nodal) {
    enterPhase(RunPhase::Output, unit::newGrid);
    writeGrid(io, unit::newGrid, grid, nodal);
}

void guardLogFile(Units& io) {
    replaceOnlyFilesBeginningWith(io, unit::log, std::string(logFirstLine), std::string(logRefusal));
}

ColumnInputs columnInputsOf(const RunDatasets& d, const ParameterSet& p, double tLAB) {
    ColumnInputs in;
    in.datasets = d;
    // The inputs keep a pointer to p, which must outlive them.
    in.params = &p;
    in.tLAB = tLAB;
    in.logUnit = unit::log;
    in.messageUnit = unit::consoleMessages;
    // Entered just before the build, so that its time counts as Rise and not as the phase before.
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
