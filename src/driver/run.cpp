#include "driver/run.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

#include "column/assign.h"
#include "common/capacities.h"
#include "common/data_grid.h"
#include "common/fields.h"
#include "common/finite_element_grid.h"
#include "common/limits.h"
#include "common/nodal_fields.h"
#include "common/parameter_set.h"
#include "common/run_context.h"
#include "common/run_errors.h"
#include "common/stop.h"
#include "common/unit_files.h"
#include "common/unit_numbers.h"
#include "datasets/dataset_table.h"
#include "driver/area_sampling.h"
#include "driver/interrupt.h"
#include "driver/node_loop.h"
#include "driver/options.h"
#include "driver/report.h"
#include "driver/run_pieces.h"
#include "driver/unit_order.h"
#include "driver/version.h"

namespace lf {
namespace {

constexpr int messageUnit = unit::consoleMessages;
constexpr int logUnit = unit::log;

// Everything a run owns, from start to end.
struct Run {
    ParameterSet params;
    FiniteElementGrid grid;
    NodalFields nodal;
    std::vector<SamplePoint> samplePoints;   // where the nodes sample the datasets
    TakenDatasets datasets;
    double tLAB = 0;
    RunFacts facts;   // for the summary and the report
    RunOptions options;
    bool reportInPlace = false;   // the report is a FIFO, a pipe or a device, written once at the end
};

void writeBanner(Units& io) {
    const std::string versionLine = " Program Lithfill2023  (" + std::string(programVersion) + ")";
    MessageSink{io, messageUnit}.lines({
        " -------------------------------------------------------------",
        versionLine,
        " ",
        "   Fills a finite element grid of a thin spherical shell with",
        "   lithosphere data for thin-shell models of a spherical planet.",
        " ",
        " Reads a finite element grid produced by Meshpad (or Meshloom)",
        "   (that was run in Platesim-mode)",
        "    and a parameter file (formatted for Platesim) with",
        "    thermal conductivities, densities, et cetera.",
        "    Then, fills-in or computes nodal data:",
        "   -elevation (+ above sea level, - below);",
        "   -heat-flow;",
        "   -crustal thickness;",
        "   -mantle lithosphere thickness (NOT including crust);",
        "   -chemical density anomaly (of whole lithosphere);",
        "   -geotherm curvature due to cooling (whole lithosphere).",
        " This version preserves optional per-element LR#s, if present.",
    });
}

void writeUnitsNote(Units& io) {
    MessageSink{io, messageUnit}.lines({
        " ",
        " ",
        " All units are SI: m, W/m**2 (NOT mW/m**2), m, m, kg/m**3,",
        "    and C/m**2.",
        " Note that the change in the quadratic coefficient of the",
        "    geotherm caused by cooling_curvature is:",
        "    delta_geoth3 = delta_geoth7 = -0.5 * cooling_curvature.",
        " ",
        " In the output data, the base of the mantle lithosphere",
        "    will be an isothermal surface.  The isotherm value",
        "    is chosen to lie on the asthenosphere adiabat",
        "   (evaluated at an arbitrary depth of 100 km).",
    });
}

void writeReplacementNote(Units& io) {
    const MessageSink out{io, messageUnit};
    out.lines({
        " ",
        " Any elevations that may be in the .FEG file will be replaced",
        "     with new elevations from a gridded dataset (e.g., ETOPO2v2g).",
        " Any nodal heat-flow which is 0.300 W/m**2 (300 mW/m**2) to indicate",
        "     a spreading-ridge will be unchanged; all other will be replaced",
        "     with a value obtained from a global input grid, except that...",
        " Ocean-floor heat-flow will be based on age of seafloor,",
        "    where known (< 200 Ma), from a gridded-age dataset,",
        "    such as age_1p5.grd derived from Harrow et al. [1997a].",
        " ",
        " Heat-flow (from any source) is subject to a minimum value of",
    });
    out.lines({Rec("   (").f(hfMinConst, 5, 3).a(" + ").es(hfMinSlope, 10, 3).a(" * elevation)"),
               Rec("    and a maximum value of ").f(hfMax, 5, 3).a("."),
               " ------------------------------------------------------------"});
}

// The dataset announcements go to the screen directly, so that they stay in
// view when unit 6 is redirected.
void announceDataset(Units& io, const std::vector<std::string_view>& lines) {
    writeScreen(io, " ");
    writeScreen(io, " ");
    for (const auto line : lines) writeScreen(io, line);
    writeScreen(io, " ");
}

// The datasets in the table's order, each announced, taken as the step of
// the run (read for the nodes' sampling points, or whole for area sampling),
// and noted in the run's facts. The nodes' heat-flows from the grid are held
// within their limits once the heat-flow dataset is read.
void readDatasets(Units& io, Run& run) {
    run.samplePoints = nodeSamplePoints(run.grid);
    TakenDatasets& t = run.datasets;
    std::optional<AreaRequest> area;
    if (run.options.sample == SampleMode::Area) area = areaRequestOf(run.grid, run.samplePoints);
    takeRunDatasets(
        io, t, DatasetSources{}, run.samplePoints, area ? &*area : nullptr, {&run.grid, &run.nodal},
        [&](const DatasetInfo& d) { announceDataset(io, d.announcement); },
        [&](const DatasetInfo& d) { noteDataset(io, run.facts, takenSummary(t, d.role), run.options.quiet); });
}

// The log, begun with its first line, the limits block (on the console too)
// and the heading of the results table.
void beginLog(Units& io) {
    const MessageSink out{io, messageUnit}, log{io, logUnit};
    out.lines({" ", " ", Rec(" Attempting to create detailed log file on unit").i(logUnit, 3), " "});
    // The log replaces only an empty file or an earlier log: a name given in
    // the wrong place must not destroy another file.
    guardLogFile(io);
    writeLogHead(log, &out);
}

// The grid is read after the parameters (that order fixes which command-line
// argument names which file), so no fault offset is known yet: the reader is
// handed 0, and the grid reader remarks on Byerly itself. Each step notes
// where the run is, for the report of a floating-point fault and for the
// report of the run; tLAB is still part of taking in the parameter file.
void readParametersAndGrid(Units& io, Run& run) {
    run.params = readRunParameters(io);
    run.tLAB = baseOfLithosphereTemperature(run.params);

    readRunGrid(io, run.grid, run.nodal);
    run.facts.gridNodes = run.grid.numNod;
    const MessageSink out{io, messageUnit};
    out.lines({" ", " Successfully read F-E grid, now verifying topology..."});
    verifyRunGrid(io, run.grid, run.params);
    out.lines({" ", " Topology of finite element grid has been verified.", " "});
}

// The means of the datasets over the nodes' parts, with a note on each
// dataset (not when quiet) and the counts in the run's facts.
AreaSampling takeAreaMeans(Units& io, Run& run) {
    AreaMeans area = takeAreaMeans(run.grid, run.datasets);
    run.facts.area = area.sampling.counts;
    if (!run.options.quiet)
        for (const std::string& note : area.notes) writeToFd(io.env.errFd, note + "\n");
    return std::move(area.sampling);
}

void runSequence(Units& io, Run& run) {
    // Step 1 (the floating-point mode) is set by the program's entry.
    writeBanner(io);
    pauseForEnter(io);
    writeUnitsNote(io);
    pauseForEnter(io);
    writeReplacementNote(io);
    pauseForEnter(io);
    beginLog(io);
    readParametersAndGrid(io, run);

    readDatasets(io, run);

    const ColumnInputs in = columnInputsOf(run.datasets.run(), run.params, run.tLAB);
    enterPhase(RunPhase::Nodes);
    if (run.options.sample == SampleMode::Area) {
        const AreaSampling area = takeAreaMeans(io, run);
        runNodeLoop(io, run.grid, run.nodal, in, run.facts.tally, nullptr, &area.given);
    } else {
        runNodeLoop(io, run.grid, run.nodal, in, run.facts.tally);
    }

    writeRunGrid(io, run.grid, run.nodal);
    enterPhase(RunPhase::End);

    MessageSink{io, messageUnit}.lines({" ", " Job completed."});
    pauseForEnter(io);
}

void report(Units& io, const std::string& text) {
    // The console line is ended first so that the report stands on its own line.
    closeAll(io);
    writeToFd(io.env.errFd, text + "\n");
}

// The end of every run that got past its options: the facts completed, the
// JSON report when asked for, and at a normal end the summary. A report that
// cannot be written is a run-time output error of its own.
int finishRun(Units& io, Run& run, int status) {
    RunFacts& f = run.facts;
    f.exitStatus = status;
    f.completed = status == exitNormal;
    const std::string& reportPath = run.options.reportPath;
    std::string reportFailure;
    // From the withdrawal of the interrupt report on, the report that stands
    // is the run's own, and so is the status: a signal no longer ends the run
    // (it would leave the placeholder, or a completed report, beside the
    // signal's status). A report written in place is opened only now, which
    // may wait for a reader for ever: a signal may end that wait, and the
    // last steps begin once it is written.
    const bool replacedWhole = !reportPath.empty() && !run.reportInPlace;
    if (replacedWhole) beginFinalSteps();
    try {
        finishFacts(f, io, run.nodal);
        if (!reportPath.empty()) reportFailure = endReportFile(reportPath, reportJson(f));
    } catch (const std::exception& e) {
        reportFailure = std::string("cannot make the report: ") + e.what();
    }
    if (!reportPath.empty() && run.reportInPlace) beginFinalSteps();
    if (f.completed && !run.options.quiet) writeToFd(io.env.errFd, summaryText(f, reportFailure.empty() ? reportPath : ""));
    if (!reportFailure.empty()) {
        writeToFd(io.env.errFd, describe(IoError(0, reportPath, reportFailure)) + "\n");
        if (status == exitNormal) status = exitIoError;
    }
    return status;
}

// The units in the order of their first use (the unit-order table).
std::vector<UnitUse> unitsInOrderOfUse() {
    std::vector<UnitUse> v;
    for (const FileUnitInfo& u : fileUnitsInOrderOfUse()) v.push_back(u.use);
    return v;
}

constexpr int reportId = -1;
constexpr int interruptTemporaryId = -2;

// Why the run stopped, as the report gives it.
void noteStop(Run& run, const Units& io, std::string why) {
    run.facts.stoppedWhy = std::move(why);
    run.facts.stoppedConsole = io.recentConsole;
}

} // namespace

int runLithfill(RunEnvironment env) {
    // The options come first; a wrong one ends the program before anything happens.
    const OptionResult options = parseOptions(env);
    // The usage and the version are the whole output: one that cannot be
    // written is a run-time output error.
    const auto writeOut = [&](const std::string& text, const char* what) {
        if (writeToFd(env.outFd, text)) return exitNormal;
        writeToFd(env.errFd, describe(IoError(0, "standard output", std::string("cannot write ") + what + ": " +
                                                                       std::strerror(errno))) + "\n");
        return exitIoError;
    };
    switch (options.action) {
    case OptionAction::Help: return writeOut(usageText(), "the usage");
    case OptionAction::Version: return writeOut(versionText(), "the version");
    case OptionAction::UsageError: writeToFd(env.errFd, options.message + "\n"); return exitIoError;
    case OptionAction::Run: break;
    }
    const RunOptions& o = options.options;
    Units io;
    initUnits(io, std::move(env), o.batch);
    const std::string& reportPath = o.reportPath;
    // Before anything is written: no output may be an input or another output.
    try {
        std::vector<OtherOutput> others;
        if (!reportPath.empty()) others.push_back({reportId, "the report (--report)", reportPath});
        holdRunFiles(io, unitsInOrderOfUse(), others);
    } catch (const IoError& e) {
        writeToFd(io.env.errFd, describe(e) + "\n");
        return exitIoError;
    }
    // The report file is made before the run begins: a path that cannot be
    // written fails at once, and a run that ends without a word leaves a
    // report that says so instead of an earlier run's (an interrupt leaves
    // one that says it was interrupted).
    bool reportInPlace = false;
    if (!reportPath.empty()) {
        if (const std::string why = beginReportFile(reportPath, &reportInPlace); !why.empty()) {
            writeToFd(io.env.errFd, describe(IoError(0, reportPath, why)) + "\n");
            return exitIoError;
        }
        // Its temporary is an output of the run too: a name typed later may not be it.
        try {
            if (prepareInterruptReport(reportPath))
                holdOtherOutput(io, {interruptTemporaryId, "the report's temporary (--report)",
                                     interruptReportTemporary()});
        } catch (const IoError& e) {
            withdrawInterruptReport();
            writeToFd(io.env.errFd, describe(e) + "\n");
            return exitIoError;
        }
    }
    auto run = std::make_unique<Run>();
    run->options = o;
    run->facts.sample = o.sample;
    run->reportInPlace = reportInPlace;
    beginRunPlace();
    try {
        runSequence(io, *run);
    } catch (const FatalStop&) {
        closeAll(io);
        noteStop(*run, io, "a fatal stop on a defect of the input (its message is on the console)");
        return finishRun(io, *run, exitFatalStop);
    } catch (const IoError& e) {
        report(io, describe(e));
        noteStop(*run, io, describe(e));
        return finishRun(io, *run, exitIoError);
    } catch (const std::bad_alloc&) {
        const IoError e = outOfMemory(io);
        report(io, describe(e));
        noteStop(*run, io, describe(e));
        return finishRun(io, *run, exitIoError);
    } catch (const std::exception& e) {
        // Not an end the program plans for; still one report and a failure status.
        report(io, std::string("lithfill2023: internal error: ") + e.what());
        noteStop(*run, io, std::string("internal error: ") + e.what());
        return finishRun(io, *run, exitIoError);
    }
    closeAll(io);
    return finishRun(io, *run, exitNormal);
}

} // namespace lf
