#include "fill.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "column/column_flag_table.h"
#include "column/sampling.h"
#include "common/fp_mode.h"
#include "common/nodal_field_table.h"
#include "common/grid_cell.h"
#include "common/run_context.h"
#include "common/stop.h"
#include "common/unit_numbers.h"
#include "datasets/dataset_notes.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/dataset_table.h"
#include "datasets/mantle_kind.h"
#include "driver/area_sampling.h"
#include "driver/run_pieces.h"
#include "errors.h"
#include "quiet_units.h"
#include "sys/worker_pool.h"
#include "trapped.h"

namespace lf::pymod {
namespace {

// The sources in the order of the dataset table.
const DatasetSource& sourceOf(const DatasetSources& d, std::size_t i) { return d[i]; }

// The FORTn variables that name the datasets given as files.
std::map<std::string, std::string> datasetFiles(const DatasetSources& d) {
    std::map<std::string, std::string> vars;
    for (std::size_t i = 0; i < datasetTable().size(); ++i)
        if (!sourceOf(d, i).grid) vars[fortVar(datasetTable()[i].unit)] = sourceOf(d, i).path;
    return vars;
}

// The five datasets as the column model takes them: files read as the run
// reads them, values in memory as they are.
struct TakenDatasets {
    std::array<DataGrid, 5> read;
    std::array<const DataGrid*, 5> use{};
    std::array<std::optional<ValueSummary>, 5> values;
    MantleKind mantleKind = MantleKind::TravelTime;

    void take(Units& io, const DatasetSources& d, std::size_t i, const std::vector<SamplePoint>& points,
              bool whole = false) {
        const DatasetSource& s = sourceOf(d, i);
        if (s.grid) {
            use[i] = s.grid.get();
        } else {
            values[i].emplace();
            read[i] = readRunDataset(io, datasetTable()[i].unit, points, *values[i], whole);
            use[i] = &read[i];
        }
        if (datasetTable()[i].role == DatasetRole::Mantle) mantleKind = values[i] ? mantleKindOf(*values[i]) : mantleGridKindOf(*use[i]);
    }

    RunDatasets run() const { return RunDatasets{use, mantleKind}; }

    // The note of every dataset and its check lines, as the run writes them.
    std::vector<std::string> notes() const {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < use.size(); ++i) {
            const DatasetRole role = datasetTable()[i].role;
            const auto kind = role == DatasetRole::Mantle ? std::optional(mantleKind) : std::nullopt;
            const DatasetSummary s =
                values[i] ? summarizeDataset(*use[i], *values[i], role, kind) : summarizeDataset(*use[i], role, kind);
            lines.push_back(datasetNote(s));
            for (std::string& c : datasetCheckLines(s)) lines.push_back(std::move(c));
        }
        return lines;
    }
};

std::string faultText(int code, const std::string& where) {
    return std::string("lithfill: ") + floatingPointFaultName(code) + "; the work was " + where + ".";
}

// Where the work of a call is, for the report of a fault: a step before the
// node loop, or the node loop, where the run context names the node.
struct Step {
    char text[128] = "starting";
    bool inNodeLoop = false;
    void operator()(const char* what, int unit = 0) {
        if (unit > 0) std::snprintf(text, sizeof text, "%s %d", what, unit);
        else std::snprintf(text, sizeof text, "%s", what);
    }
};

FloatingPointFault faultAt(int code, const Step& step) {
    if (!step.inNodeLoop) return FloatingPointFault(0, 0.0, 0.0, faultText(code, step.text));
    char where[1536];
    const std::size_t n = describeRunContext(where, sizeof where);
    return FloatingPointFault(runContext.node, runContext.lon, runContext.lat, faultText(code, std::string(where, n)));
}

// The pieces of a call's work, in order, each run in the program's mode: the
// column code where a trap jumps out of it, the readers and the verification
// where none may (see trapped.h). The first fault is kept, no piece is begun
// after it, and each returns whether it completed.
struct Pieces {
    int fault = 0;
    bool column(const std::function<void()>& work) {
        if (fault == 0) fault = runTrapped(work);
        return fault == 0;
    }
    bool reading(const std::function<void()>& work) {
        if (fault == 0) fault = runInProgramMode(work);
        return fault == 0;
    }
};

// The step of taking a dataset.
void noteTaking(Step& step, const DatasetSources& d, std::size_t i) {
    step(sourceOf(d, i).grid ? "taking the values in memory of unit" : "reading the dataset of unit",
         datasetTable()[i].unit);
}

} // namespace

std::uint16_t flagBits(const ColumnFlags& f) {
    std::uint16_t b = 0;
    for (const ColumnFlagInfo& c : columnFlagTable) b = static_cast<std::uint16_t>(b | (f.*c.member ? 1u << c.bit : 0u));
    return b;
}

FillOutcome fillGrid(const GridRecord& g, const ParameterSet& p, const DatasetSources& d, bool areaSampling) {
    return translatingErrors([&] {
        const auto turn = holdRunRecord();
        const MemoryFile log("lithfill-log");
        auto vars = datasetFiles(d);
        vars[fortVar(unit::log)] = log.path();
        QuietUnits q(std::move(vars));
        FillOutcome r;
        r.grid = g.grid;
        r.nodal = g.nodal;
        TakenDatasets taken;
        ColumnInputs in;
        std::vector<ColumnFlags> flags;
        std::vector<SamplePoint> points;
        Step step;
        Pieces pieces;
        [&] {
            step("taking in the parameters (the temperature of the base of the lithosphere)");
            double tLAB = 0;
            if (!pieces.column([&] { tLAB = baseOfLithosphereTemperature(p); })) return;
            step("verifying the grid");
            if (!pieces.reading([&] {
                    verifyRunGrid(q.io, r.grid, p);
                    points = nodeSamplePoints(r.grid);
                }))
                return;
            for (std::size_t i = 0; i < datasetTable().size(); ++i) {
                noteTaking(step, d, i);
                if (!pieces.reading([&] {
                        taken.take(q.io, d, i, points, areaSampling);
                        if (datasetTable()[i].role == DatasetRole::HeatFlow) clampNodeHeatFlow(r.grid, r.nodal);
                    }))
                    return;
            }
            if (!pieces.reading([&] {
                    r.notes = taken.notes();
                    writeLogHead(MessageSink{q.io, unit::log});
                }))
                return;
            step("building the reference column of a spreading rise from the parameters");
            if (!pieces.column([&] { in = columnInputsOf(taken.run(), p, tLAB); })) return;
            AreaSampling area;
            if (areaSampling) {
                step("taking the means of the datasets over the nodes' parts");
                if (!pieces.reading([&] {
                        area = areaSamplesOf(r.grid, points, taken.use);
                        for (std::size_t i = 0; i < datasetTable().size(); ++i)
                            r.notes.push_back(areaSamplingNote(datasetTable()[i].unit, taken.use[i]->file,
                                                               datasetTable()[i].name, area.counts[i]));
                    }))
                    return;
            }
            step.inNodeLoop = true;
            pieces.column([&] {
                runNodeLoop(q.io, r.grid, r.nodal, in, r.tally, &flags, areaSampling ? &area.given : nullptr,
                            &r.sampled);
            });
        }();
        const int code = pieces.fault;
        if (code != 0) throw faultAt(code, step);
        r.mantleKind = taken.mantleKind;
        r.flags.resize(flags.size());
        std::transform(flags.begin(), flags.end(), r.flags.begin(), flagBits);
        closeAll(q.io);
        r.log = log.contents();
        r.console = q.console.contents();
        return r;
    });
}

int usableProcessors() { return static_cast<int>(sys::usableProcessors()); }

PointsOutcome fillPoints(std::span<const double> lon, std::span<const double> lat, std::span<const double> heatFlow,
                         std::span<const double> elevation, const ParameterSet& p, const DatasetSources& d,
                         int threads, std::span<double* const> out, std::uint16_t* flags,
                         const std::function<bool()>& interrupted, std::atomic<std::size_t>* done) {
    return translatingErrors([&] {
        const std::size_t n = lon.size();
        PointsOutcome r;
        QuietUnits q(datasetFiles(d));
        TakenDatasets taken;
        ColumnInputs in;
        std::vector<SamplePoint> points(n);
        for (std::size_t k = 0; k < n; ++k) points[k] = {lon[k], lat[k]};
        Step step;
        Pieces pieces;
        auto turn = holdRunRecord();
        [&] {
            step("taking in the parameters (the temperature of the base of the lithosphere)");
            double tLAB = 0;
            if (!pieces.column([&] { tLAB = baseOfLithosphereTemperature(p); })) return;
            for (std::size_t i = 0; i < datasetTable().size(); ++i) {
                noteTaking(step, d, i);
                if (!pieces.reading([&] { taken.take(q.io, d, i, points); })) return;
            }
            if (!pieces.reading([&] { r.notes = taken.notes(); })) return;
            step("building the reference column of a spreading rise from the parameters");
            pieces.column([&] { in = columnInputsOf(taken.run(), p, tLAB); });
        }();
        const int code = pieces.fault;
        if (code != 0) throw faultAt(code, step);
        r.mantleKind = taken.mantleKind;

        // The points in chunks handed out in order; a thread that meets an
        // error records it with the point's index and stops, and no chunk
        // after the first error found is begun, so the error reported is that
        // of the first point in error, whatever the threads.
        constexpr std::size_t chunk = 256;
        const int t = std::max(1, std::min(threads > 0 ? threads : usableProcessors(),
                                           static_cast<int>((n + chunk - 1) / chunk)));
        // Each thread's units, the log (where the warnings go) connected to
        // /dev/null here, by an empty record, before the threads start and
        // with the record of the run held: a unit that connects notes its file
        // in the process's one table of unit files (common/run_context.h).
        std::vector<std::unique_ptr<QuietUnits>> units;
        for (int i = 0; i < t; ++i) {
            units.push_back(std::make_unique<QuietUnits>(FortVars{{fortVar(unit::log), "/dev/null"}}));
            writeRecord(units.back()->io, unit::log, "");
        }
        turn.unlock();   // the points touch no record of the run
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> firstBad{n};
        std::atomic<bool> halt{false};
        std::mutex failureLock;
        std::exception_ptr failure;
        auto work = [&](QuietUnits& mine) {
            volatile std::size_t current = 0;
            for (;;) {
                const std::size_t a = next.fetch_add(chunk);
                if (a >= n || a > firstBad.load() || halt.load()) break;
                const std::size_t b = std::min(n, a + chunk);
                std::exception_ptr error;
                int fault = 0;
                try {
                    fault = runTrapped([&] {
                        for (std::size_t k = a; k < b && !halt.load(std::memory_order_relaxed); ++k) {
                            current = k;
                            const ColumnResult c = keptNodeValues(
                                Assign(mine.io, in, lon[k], lat[k], entryHeatFlowOf(heatFlow[k], elevation[k])));
                            if (c.noDataIn) refuseNoDataNear(*c.noDataIn, static_cast<int>(k + 1), lon[k], lat[k]);
                            for (std::size_t f = 0; f < nodalFieldTable.size(); ++f)
                                out[f][k] = c.*nodalFieldTable[f].value;
                            flags[k] = flagBits(c.flags);
                        }
                    });
                } catch (...) {
                    error = std::current_exception();
                }
                if (done && fault == 0 && !error) done->fetch_add(b - a, std::memory_order_relaxed);
                const std::size_t at = current;
                if (fault != 0) {
                    char where[128];
                    std::snprintf(where, sizeof where, "computing point %zu at longitude %.4f, latitude %.4f", at + 1,
                                  lon[at], lat[at]);
                    error = std::make_exception_ptr(
                        FloatingPointFault(static_cast<int>(at + 1), lon[at], lat[at], faultText(fault, where)));
                }
                if (error) {
                    const std::lock_guard<std::mutex> hold(failureLock);
                    if (at < firstBad.load()) {
                        firstBad.store(at);
                        failure = error;
                    }
                    break;
                }
            }
        };
        // The workers block the signals, so this thread takes them: it only
        // waits, and asks every 50 ms whether the call is to stop (the workers
        // then stop at their next point). Fewer work when the system gives
        // fewer threads; with none, this thread does the work itself.
        sys::WorkerPool pool;
        const std::size_t started =
            pool.start(static_cast<std::size_t>(t), [&](std::size_t i) { work(*units[i]); });
        if (started == 0) {
            pool.runHere([&] { work(*units[0]); });
        } else {
            while (!pool.waitFor(std::chrono::milliseconds(50))) {
                if (interrupted && interrupted()) {
                    halt.store(true);
                    break;
                }
            }
        }
        pool.finish();
        if (halt.load()) throw Interrupted{};
        if (failure) std::rethrow_exception(failure);
        return r;
    });
}

} // namespace lf::pymod
