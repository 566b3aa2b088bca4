#pragma once
#include <atomic>
#include <cstddef>

namespace lf {

// Where the run is: the step, its unit, and in the node loop the node and its
// position. The run keeps it current as it goes, so that the report of a
// floating-point fault can say where the fault came. It lives in static
// storage of fixed size: setting it allocates nothing, and the fault handler
// reads it with async-signal-safe code only.
enum class RunStep : int { Starting = 0, Reading, Verifying, BuildingRise, Computing, Writing };

struct RunContext {
    RunStep step = RunStep::Starting;
    int unit = 0;        // Reading, Writing
    int node = 0;        // Computing: the node index, as in the rows of the log table
    double lon = 0.0;    // Computing: degrees, as in the log table
    double lat = 0.0;
};

// The context itself; written only through the functions below.
extern RunContext runContext;

void noteReading(int unit) noexcept;
void noteVerifying() noexcept;
// The reference column of a spreading rise, built from the parameters once
// before the node loop.
void noteBuildingRise() noexcept;
void noteWriting(int unit) noexcept;

// Called for every node; a few stores.
inline void noteComputing(int node, double lon, double lat) noexcept {
    runContext.node = node;
    runContext.lon = lon;
    runContext.lat = lat;
    runContext.step = RunStep::Computing;
    // The stores stand before whatever the node's computation does.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// The file a unit is connected to, as the user named it; noted by the units
// when they connect. Longer names are cut.
void noteUnitFile(int unit, const char* path) noexcept;

// Writes where the run is as the end of a sentence ("reading unit 3 (file
// \"x.grd\")", "verifying the grid", "building the reference column of a
// spreading rise from the parameters", "computing node 17 at longitude 12.5000,
// latitude -30.2500", "writing the new grid on unit 14 (file \"y.feg\")") into
// buf; returns its length, 0 while the run is still starting. Async-signal-safe.
std::size_t describeRunContext(char* buf, std::size_t size) noexcept;

} // namespace lf
