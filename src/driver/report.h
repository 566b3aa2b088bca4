#pragma once
// The facts of a run, gathered where they arise: the phases and their wall
// time, the datasets read, the tally of the node loop, how the run ended. The
// summary on standard error and the JSON report are both written from them.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/data_grid.h"
#include "common/nodal_fields.h"
#include "common/units.h"
#include "datasets/dataset_notes.h"
#include "driver/area_sampling.h"
#include "driver/node_loop.h"
#include "driver/options.h"
#include "driver/run_place.h"

namespace lf {

// min, median (the lower middle value for an even count) and max of one
// output field over the nodes computed.
struct FieldStats {
    double min = 0, median = 0, max = 0;
};

struct RunFacts {
    RunPlace place;            // where the run ended, and the time of each phase

    int gridNodes = -1;        // numNod once the grid is read
    NodeTally tally;
    std::vector<DatasetSummary> datasets;
    std::optional<MantleKind> mantleKind;   // none until the mantle dataset is read
    SampleMode sample = SampleMode::Point;  // --sample
    // Area sampling: what it made of each dataset, in the order of the units
    // (none until the means are taken).
    std::optional<std::array<AreaCounts, 5>> area;

    // How the run ended.
    bool completed = false;
    int exitStatus = 0;
    std::string stoppedWhy;                  // empty at a normal end
    std::vector<std::string> stoppedConsole; // the last lines of the console before a stop
    std::string logPath, newGridPath;        // empty when not (completely) written
    bool fieldsKnown = false;
    std::array<FieldStats, 6> fields{};      // in the order of nodalFieldTable
};

// Keeps the summary of a dataset just taken (the mantle dataset's with its
// kind), and writes its note (not when quiet) and its check lines to
// standard error.
void noteDataset(Units& io, RunFacts& f, DatasetSummary s, bool quiet);

// At any end: where the run ended and the time of each phase, the paths of the log and (when complete) of the new grid, and
// the field statistics over the nodes computed.
void finishFacts(RunFacts& f, const Units& io, const NodalFields& nodal);

// The summary lines written to standard error at the end of a completed run.
std::string summaryText(const RunFacts& f, const std::string& reportPath);

// The JSON report, pretty-printed, with a line end.
std::string reportJson(const RunFacts& f);

// The report written before the run begins and replaced at its end: it stays
// only when the process was ended without a chance to write one (a
// floating-point fault ends it from a signal handler), so that no earlier
// report is taken for this run's.
std::string unfinishedReportJson();

// The report that an interrupt by signal sig (named signalName) leaves, in the
// phase named where (runPhaseName).
std::string interruptedReportJson(int sig, const char* signalName, const char* where);

// The report file. At the start of a run a regular file (or a name not yet
// taken) is replaced whole by the placeholder of unfinishedReportJson; a
// FIFO, a pipe or a device is not opened before the end, where it is written
// once. At the end a regular file is replaced whole by text. Each returns what
// went wrong (empty when all went well); a failure leaves an earlier file as
// it was and no temporary file behind. inPlace, when given, tells whether the
// report is written in place (a FIFO, a pipe, a device) at the end.
std::string beginReportFile(const std::string& path, bool* inPlace = nullptr);
std::string endReportFile(const std::string& path, const std::string& text);

// Writes text to a file descriptor; false when it could not all be written
// (errno tells why). Notes on standard error ignore the result.
bool writeToFd(int fd, const std::string& text) noexcept;

} // namespace lf
