#include "driver/node_loop.h"

#include "column/sampling.h"
#include "common/capacities.h"
#include "common/fields.h"
#include "common/limits.h"
#include "common/nodal_field_table.h"
#include "common/stop.h"
#include "driver/run_place.h"

namespace lf {

double entryHeatFlowOf(double q, double elev) {
    // Zero stays zero (below hfMax): the lower limit applies to given
    // heat-flows only.
    return q != 0.0 ? heatFlowWithinLimits(q, elev) : q;
}

void clampNodeHeatFlow(const FiniteElementGrid& grid, NodalFields& nodal) {
    for (int k = 1; k <= grid.numNod; ++k) nodal.dQdTdA[k] = entryHeatFlowOf(nodal.dQdTdA[k], nodal.ELEV[k]);
}

ColumnResult keptNodeValues(const ColumnResult& r) {
    ColumnResult kept = r;
    kept.zMNode = r.zMNode > zMMin ? r.zMNode : zMMin;
    kept.tLNode = r.tLNode > 0.0 ? r.tLNode : 0.0;
    return kept;
}

std::vector<SamplePoint> nodeSamplePoints(const FiniteElementGrid& grid) {
    std::vector<SamplePoint> points;
    points.reserve(static_cast<std::size_t>(grid.numNod > 0 ? grid.numNod : 0));
    for (int k = 1; k <= grid.numNod; ++k) points.push_back(nodeSamplePoint(grid, k));
    return points;
}

void tallyNode(NodeTally& t, const ColumnFlags& f) {
    ++t.nodes;
    for (std::size_t i = 0; i < columnFlagCount; ++i) t.counts[i] += f.*columnFlagTable[i].member;
}

namespace {

// The heading of the log's table of results: each field's name right-aligned
// in its column.
std::string resultsHeading() {
    std::string h = "  NODE LONGITUDE  LATITUDE";
    for (const NodalFieldInfo& f : nodalFieldTable) {
        const std::string name = f.column;
        h += std::string(static_cast<std::size_t>(f.logWidth) - name.size(), ' ') + name;
    }
    return h;
}

} // namespace

void runNodeLoop(Units& io, const FiniteElementGrid& grid, NodalFields& nodal, const ColumnInputs& in) {
    NodeTally tally;
    runNodeLoop(io, grid, nodal, in, tally);
}

void runNodeLoop(Units& io, const FiniteElementGrid& grid, NodalFields& nodal, const ColumnInputs& in,
                 NodeTally& tally, std::vector<ColumnFlags>* nodeFlags, const std::vector<GivenSamples>* given,
                 std::vector<std::array<double, 5>>* taken) {
    if (nodeFlags) nodeFlags->assign(static_cast<std::size_t>(grid.numNod) + 1, ColumnFlags{});
    if (taken) taken->assign(static_cast<std::size_t>(grid.numNod) + 1, ColumnResult{}.taken);
    const MessageSink messages{io, in.messageUnit}, log{io, in.logUnit};
    messages.lines({" ", " Computing layer thicknesses and geotherms at all nodes...", "        0 nodes completed..."});
    log(resultsHeading());

    // Every row and progress line is built as a string, in one reused buffer.
    // The loop is not allocation-free: the screen builds each progress line
    // anew as it writes it, and the column solution's warnings and errors are
    // records of their own. The buffer is the thread's, not this frame's: a
    // caller that abandons the loop at a trapped fault by a jump, which runs no
    // destructor (the Python module), leaves no memory behind.
    thread_local Rec row;
    row.reserve(128);
    for (int k = 1; k <= grid.numNod; ++k) {
        const SamplePoint at = nodeSamplePoint(grid, k);
        const double lon = at.lon, lat = at.lat;
        noteNode(k, lon, lat);
        const GivenSamples* g = given ? &(*given)[static_cast<std::size_t>(k)] : nullptr;
        const ColumnResult r = keptNodeValues(Assign(io, in, lon, lat, nodal.dQdTdA[k], g));
        if (taken) (*taken)[static_cast<std::size_t>(k)] = r.taken;
        if (r.noDataIn) refuseNoDataNear(*r.noDataIn, nodeNumberOf(grid, k), lon, lat);

        for (const NodalFieldInfo& f : nodalFieldTable) (nodal.*f.member)[k] = r.*f.value;

        row.restart(" ");
        row.i(k, 8).f(lon, 10, 4).f(lat, 10, 4);
        for (const NodalFieldInfo& f : nodalFieldTable) row.es((nodal.*f.member)[k], f.logWidth, 2);
        log(row);
        tallyNode(tally, r.flags);
        if (nodeFlags) (*nodeFlags)[static_cast<std::size_t>(k)] = r.flags;

        row.restart("+");
        row.i(k, 8).a(" nodes completed...");
        messages(row);
    }

    messages.lines({" ", " ", " CHECK THE LOG FILE CAREFULLY FOR PROBLEMS!"});
}

} // namespace lf
