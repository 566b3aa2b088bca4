#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "column/assign.h"
#include "common/data_grid.h"
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/parameter_set.h"
#include "common/run_datasets.h"
#include "driver/node_loop.h"
#include "driver/run_pieces.h"

namespace lf::pymod {

// A grid as the program reads it.
struct GridRecord {
    FiniteElementGrid grid;
    NodalFields nodal;
};

// A dataset: a file named as the program is given one ("FILE?VAR" too), read
// when the program would read it, or values already in memory; the five by
// role (driver/run_pieces.h).
using lf::DatasetSource;
using lf::DatasetSources;

// The bits of a column's flags, in the order of ColumnFlags.
std::uint16_t flagBits(const ColumnFlags& f);

// What the program's run makes of a grid: the grid after verification (nodes
// at fault ends merged), the six values and the flags of every node (index
// 1..numNod), the mantle kind taken, the tally, the log as the program writes
// it (its records, each a line of the file), the console text, and the note
// and check lines of the datasets.
struct FillOutcome {
    FiniteElementGrid grid;
    NodalFields nodal;
    std::vector<std::uint16_t> flags;
    MantleKind mantleKind = MantleKind::TravelTime;
    NodeTally tally;
    std::vector<std::string> log;
    std::string console;
    std::vector<std::string> notes;
    // The value each node took from each dataset, in the order of the units
    // (entry k for node index k; see ColumnResult::taken).
    std::vector<std::array<double, 5>> sampled;
};

// Verification, the datasets and the node loop, as the program's run does them,
// in the program's floating-point mode. Stops and run-time errors come as the
// errors of errors.h; a trapped fault as a FloatingPointFault naming the node.
// With areaSampling, the nodes take the means over their parts (--sample area).
FillOutcome fillGrid(const GridRecord& grid, const ParameterSet& p, const DatasetSources& d, bool areaSampling = false);

// The six values and the flags at points (degrees), each point with its
// entry heat-flow and its elevation in a grid file (for the heat-flow's limits,
// as the node loop takes a node's), on threads threads (0: every processor the
// process may run on). out[f][k] is field f (the order of NodalFields) of
// point k, flags[k] its flags. Points are numbered from 1 in messages. While
// the threads work, the calling thread asks interrupted (which must not
// throw) every 50 ms whether to stop: when it says so, the threads stop at
// their next point and Interrupted is thrown once they have ended. done,
// when given, counts the points computed, for a report of progress.
struct Interrupted {};
struct PointsOutcome {
    MantleKind mantleKind = MantleKind::TravelTime;
    std::vector<std::string> notes;
};
PointsOutcome fillPoints(std::span<const double> lon, std::span<const double> lat, std::span<const double> heatFlow,
                         std::span<const double> elevation, const ParameterSet& p, const DatasetSources& d,
                         int threads, std::span<double* const> out, std::uint16_t* flags,
                         const std::function<bool()>& interrupted, std::atomic<std::size_t>* done = nullptr);

// The processors the process may run on.
int usableProcessors();

} // namespace lf::pymod
