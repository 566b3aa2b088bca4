#pragma once
#include <array>
#include <vector>

#include "column/assign.h"
#include "column/column_flag_table.h"
#include "common/finite_element_grid.h"
#include "common/grid_cell.h"
#include "common/nodal_fields.h"
#include "common/capacities.h"
#include "common/stop.h"
#include "common/units.h"

namespace lf {

// Writes the limits block (an empty line and seven lines) to one unit.
void writeLimitsBlock(const MessageSink& to);

// Bounds the heat-flows that the grid file gave its nodes: a non-zero one is
// raised to the lower limit at the node's elevation, every one is lowered to
// hfMax.
void clampNodeHeatFlow(const FiniteElementGrid& grid, NodalFields& nodal);

// The entry heat-flow of a node whose grid file gave it q at elevation elev,
// by the rule of clampNodeHeatFlow.
double entryHeatFlowOf(double q, double elev);

// The six values a node keeps of its column solution: the crust no thinner
// than zMMin, the mantle lithosphere no thinner than 0.
ColumnResult keptNodeValues(const ColumnResult& r);

// What the loop has done so far: the nodes visited, the warnings and errors
// their column solutions wrote to the log, and the nodes that ended at each limit.
struct NodeTally {
    int nodes = 0;
    std::array<int, columnFlagCount> counts{};   // the nodes with each flag, in the order of columnFlagTable

    int of(bool ColumnFlags::*flag) const { return counts[columnFlagIndex(flag)]; }
};
void tallyNode(NodeTally& t, const ColumnFlags& f);

// Where node k (1-based) samples the datasets: degrees from its east
// longitude and colatitude, unwrapped.
inline SamplePoint nodeSamplePoint(const FiniteElementGrid& grid, int k) {
    return {lonDeg(grid, k), latDeg(grid, k)};
}
// The sampling points of every node, in node order: the datasets read in part
// keep the corners these points take.
std::vector<SamplePoint> nodeSamplePoints(const FiniteElementGrid& grid);

// Visits every node once: the column solution at its position, the six values
// stored, one row of the results table in the log, the progress counter on the
// console. The tally is kept up to date node by node, so that it holds what
// was done when the loop stops early. With nodeFlags, the flags of each
// node's column solution are kept there too (entry k for node index k).
// With given, node k takes the samples (*given)[k] has in place of sampling
// those datasets at its position (area sampling); with taken, the values each
// node took from the five datasets are kept there (entry k, see ColumnResult::taken).
void runNodeLoop(Units& io, const FiniteElementGrid& grid, NodalFields& nodal, const ColumnInputs& in,
                 NodeTally& tally, std::vector<ColumnFlags>* nodeFlags = nullptr,
                 const std::vector<GivenSamples>* given = nullptr, std::vector<std::array<double, 5>>* taken = nullptr);
void runNodeLoop(Units& io, const FiniteElementGrid& grid, NodalFields& nodal, const ColumnInputs& in);

} // namespace lf
