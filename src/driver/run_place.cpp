/*
 * Keeps one record for the process of the current phase, its unit and the wall time of each phase.
 * Entering a phase first closes the one before it, then updates the record, the atomic copy of the
 * phase and the mirrored step text. beginRunPlace must come first, as it sets the starting time
 * from which the first interval is measured.
 */
#include "driver/run_place.h"

#include <atomic>
#include <cstdio>

namespace lf {
namespace {

RunPlace place;
// The phase again, where a signal handler may read it.
std::atomic<int> phaseMirror{0};
// A handler may interrupt the very thread that is storing the phase; an atomic built on a lock
// could then wait forever.
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the phase");

struct PhaseText {
    const char* name;    // in the report
    const char* doing;   // in the mirror, followed by the unit when there is one
    const char* inMemory = nullptr;   // in the mirror when there is none, if not doing
};

// In the order of RunPhase.
constexpr PhaseText phaseTexts[runPhaseCount] = {
    {"start", nullptr},
    {"parameters", "reading", "taking in the parameters (the temperature of the base of the lithosphere)"},
    {"grid", "reading"},
    {"verification", "verifying the grid"},
    {"datasets", "reading", "taking the values in memory of a dataset"},
    {"rise", "building the reference column of a spreading rise from the parameters"},
    {"nodes", "starting the loop over the nodes"},
    {"output", "writing the new grid on"},
    {"end", "ending the run"},
};

// Moving since to now leaves no gap or overlap between phases. Two visits to Datasets of 1.5 s and
// 0.5 s add up to 2.0 s.
void closeCurrent(std::chrono::steady_clock::time_point now) noexcept {
    const auto i = static_cast<std::size_t>(place.phase);
    place.seconds[i] += std::chrono::duration<double>(now - place.since).count();
    place.entered[i] = true;
    place.since = now;
}

} // namespace

const char* runPhaseName(RunPhase p) { return phaseTexts[static_cast<std::size_t>(p)].name; }

void beginRunPlace() noexcept {
    place = RunPlace{};
    place.since = std::chrono::steady_clock::now();
    phaseMirror.store(static_cast<int>(RunPhase::Start));
    mirrorStep(nullptr);
}

void enterPhase(RunPhase p, int unit) noexcept {
    // Must precede the change of place.phase, or the elapsed time would be added to the new phase.
    closeCurrent(std::chrono::steady_clock::now());
    place.phase = p;
    place.unit = unit;
    phaseMirror.store(static_cast<int>(p));
    const PhaseText& t = phaseTexts[static_cast<std::size_t>(p)];
    // Parameters with unit 0 takes its inMemory text; Rise, also with unit 0, has none and falls
    // back to doing.
    mirrorStep(unit == 0 && t.inMemory ? t.inMemory : t.doing, unit);
}

std::string describePlace() {
    char where[1536];
    const std::size_t n = describeRunContext(where, sizeof where);
    return n > 0 ? std::string(where, n) : std::string("starting");
}

std::string pointPlace(std::size_t point, double lon, double lat) {
    char where[128];
    // Output is cut at 127 characters, which ordinary coordinates do not reach.
    std::snprintf(where, sizeof where, "computing point %zu at longitude %.4f, latitude %.4f", point, lon, lat);
    return where;
}

const RunPlace& endRunPlace() noexcept {
    // A second call adds only the time since the first, so nothing is counted twice.
    closeCurrent(std::chrono::steady_clock::now());
    return place;
}

const RunPlace& runPlace() noexcept { return place; }

RunPhase currentPhase() noexcept { return static_cast<RunPhase>(phaseMirror.load()); }

} // namespace lf
