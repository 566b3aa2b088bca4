#pragma once
// Where the run is: the one record of it, for the process. The report reads
// it (the phase a run stopped in), so do the phase times, and every phase
// entered is mirrored for the signal handlers (common/run_context.h), so that
// the report of a floating-point fault or an interrupt names the same step.
#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "common/run_context.h"

namespace lf {

// The phases of a run, in order. Start holds the banner, the notes and their
// pauses and the creation of the log; Rise the reference column of a
// spreading rise, built from the parameters once before the node loop; End
// the last message and pause.
enum class RunPhase { Start, Parameters, Grid, Verification, Datasets, Rise, Nodes, Output, End };
inline constexpr std::size_t runPhaseCount = 9;

// The phase as the report names it: "start", "parameters", ..., "end".
const char* runPhaseName(RunPhase p);

struct RunPlace {
    RunPhase phase = RunPhase::Start;
    int unit = 0;   // the unit the phase reads or writes, 0 for none
    std::chrono::steady_clock::time_point since{};
    std::array<double, runPhaseCount> seconds{};   // wall time of each phase, added up
    std::array<bool, runPhaseCount> entered{};
};

// Begins the record anew, in the phase Start, at the start of a run.
void beginRunPlace() noexcept;
// Ends the current phase (its wall time is added up) and enters p, reading or
// writing unit when it is not 0 (a phase entered again at another unit, as
// for each dataset, adds up its time). A phase entered without a unit (what a
// caller hands over in memory: the parameters, a dataset's values) has a text
// of its own in the mirror.
void enterPhase(RunPhase p, int unit = 0) noexcept;
// Where the work is at a point of a call on points (not a node of a grid):
// "computing point n at longitude x, latitude y", numbered from 1.
std::string pointPlace(std::size_t point, double lon, double lat);
// The step the work is at as the mirror names it (the node once the node
// loop has reached one), "starting" before any.
std::string describePlace();
// At a node of the node loop: the mirror names the node and its position.
inline void noteNode(int node, double lon, double lat) noexcept { mirrorNode("computing", node, lon, lat); }
// Ends the current phase without entering another, at any end of the run;
// returns the record.
const RunPlace& endRunPlace() noexcept;
const RunPlace& runPlace() noexcept;
// The phase the run is in, for a signal handler: a lock-free atomic load.
RunPhase currentPhase() noexcept;

} // namespace lf
