#pragma once
#include <atomic>
#include <cstddef>

namespace lf {

// A mirror of where the run is, for the signal handlers: what the run is
// doing, the unit it reads or writes, and in a loop over the nodes the node
// and its position. The layer that takes a step names it (this one names
// none) and keeps the mirror current as it goes, so that the report of a
// floating-point fault or an interrupt can say where it came. It lives in
// static storage of fixed size: setting it allocates nothing, and the
// handlers read it with async-signal-safe code only.
struct RunContext {
    const char* doing = nullptr;   // static text; null while the run is starting
    int unit = 0;                  // 0: no unit
    bool atNode = false;
    int node = 0;        // the node index, as in the rows of the log table
    double lon = 0.0;    // degrees, as in the log table
    double lat = 0.0;
};

// The mirror itself; written only through the functions below.
extern RunContext runContext;

// The run is doing what the text says (static text, the end of a sentence
// such as "verifying the grid" or "reading"), at unit when it is not 0.
// Null: starting, nothing to say.
void mirrorStep(const char* doing, int unit = 0) noexcept;

// At a node of a loop over the nodes; doing is static text ("computing"), the
// node and its position follow it. Called for every node: a few stores.
inline void mirrorNode(const char* doing, int node, double lon, double lat) noexcept {
    runContext.node = node;
    runContext.lon = lon;
    runContext.lat = lat;
    runContext.unit = 0;
    runContext.atNode = true;
    runContext.doing = doing;
    // The stores stand before whatever the node's computation does.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// The file a unit is connected to, as the user named it; noted by the units
// when they connect. Longer names are cut.
void noteUnitFile(int unit, const char* path) noexcept;

// Writes where the run is as the end of a sentence into buf: the text of the
// step, then its unit and file ("reading unit 3 (file \"x.grd\")") or its node
// ("computing node 17 at longitude 12.5000, latitude -30.2500"). Returns its
// length, 0 while nothing is said. Async-signal-safe.
std::size_t describeRunContext(char* buf, std::size_t size) noexcept;

} // namespace lf
