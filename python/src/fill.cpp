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
#include "driver/area_sampling.h"
#include "driver/run_pieces.h"
#include "driver/run_place.h"
#include "errors.h"
#include "quiet_units.h"
#include "sys/worker_pool.h"
#include "trapped.h"

namespace lf::pymod {
namespace {

std::string faultText(int code, const std::string& where) {
    return std::string("lithfill: ") + floatingPointFaultName(code) + "; the work was " + where + ".";
}

// The fault as the step the work was in names it: the mirror of the run's
// place, which names the node once the node loop has reached one.
FloatingPointFault faultAt(int code) {
    const std::string step = describePlace();
    if (!runContext.atNode) return FloatingPointFault(0, 0.0, 0.0, faultText(code, step));
    return FloatingPointFault(runContext.node, runContext.lon, runContext.lat, faultText(code, step));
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

} // namespace

std::uint16_t flagBits(const ColumnFlags& f) {
    std::uint16_t b = 0;
    for (const ColumnFlagInfo& c : columnFlagTable) b = static_cast<std::uint16_t>(b | (f.*c.member ? 1u << c.bit : 0u));
    return b;
}

FillOutcome fillGrid(const GridRecord& g, const ParameterSet& p, const DatasetSources& d, bool areaSampling) {
    return translatingErrors([&] {
        const auto turn = holdRunRecord();
        QuietUnits q(UnitFiles{});
        keepRecordsInMemory(q.io, unit::log);
        FillOutcome r;
        r.grid = g.grid;
        r.nodal = g.nodal;
        TakenDatasets taken;
        ColumnInputs in;
        std::vector<ColumnFlags> flags;
        std::vector<SamplePoint> points;
        Pieces pieces;
        beginRunPlace();
        [&] {
            double tLAB = 0;
            if (!pieces.column([&] { tLAB = takeParametersInMemory(p); })) return;
            if (!pieces.reading([&] {
                    verifyRunGrid(q.io, r.grid, p);
                    points = nodeSamplePoints(r.grid);
                    std::optional<AreaRequest> parts;
                    if (areaSampling) parts = areaRequestOf(r.grid, points);
                    takeRunDatasets(q.io, taken, d, points, parts ? &*parts : nullptr, {&r.grid, &r.nodal});
                    r.notes = datasetNoteLines(taken);
                    writeLogHead(MessageSink{q.io, unit::log});
                }))
                return;
            if (!pieces.column([&] { in = columnInputsOf(taken.run(), p, tLAB); })) return;
            enterPhase(RunPhase::Nodes);
            AreaMeans area;
            if (areaSampling && !pieces.reading([&] {
                    area = takeAreaMeans(r.grid, taken);
                    r.notes.insert(r.notes.end(), area.notes.begin(), area.notes.end());
                }))
                return;
            pieces.column([&] {
                runNodeLoop(q.io, r.grid, r.nodal, in, r.tally, &flags, areaSampling ? &area.sampling.given : nullptr,
                            &r.sampled);
            });
        }();
        const int code = pieces.fault;
        if (code != 0) throw faultAt(code);
        r.mantleKind = taken.mantleKind;
        r.flags.resize(flags.size());
        std::transform(flags.begin(), flags.end(), r.flags.begin(), flagBits);
        closeAll(q.io);
        r.log = takeKeptRecords(q.io, unit::log);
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
        QuietUnits q(UnitFiles{});
        TakenDatasets taken;
        ColumnInputs in;
        std::vector<SamplePoint> points(n);
        for (std::size_t k = 0; k < n; ++k) points[k] = {lon[k], lat[k]};
        Pieces pieces;
        auto turn = holdRunRecord();
        beginRunPlace();
        [&] {
            double tLAB = 0;
            if (!pieces.column([&] { tLAB = takeParametersInMemory(p); })) return;
            if (!pieces.reading([&] {
                    takeRunDatasets(q.io, taken, d, points, nullptr);
                    r.notes = datasetNoteLines(taken);
                }))
                return;
            pieces.column([&] { in = columnInputsOf(taken.run(), p, tLAB); });
        }();
        const int code = pieces.fault;
        if (code != 0) throw faultAt(code);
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
            units.push_back(std::make_unique<QuietUnits>(UnitFiles{{unit::log, "/dev/null"}}));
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
                if (fault != 0)
                    error = std::make_exception_ptr(FloatingPointFault(static_cast<int>(at + 1), lon[at], lat[at],
                                                                       faultText(fault, pointPlace(at + 1, lon[at], lat[at]))));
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
