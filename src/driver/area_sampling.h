#pragma once
// Area sampling (--sample area): each node takes, from each dataset, the mean
// of the values in its own part of the surface (see verify/node_parts.h and
// datasets/area_sums.h), and falls back to its point sample, exactly as
// without the option, when its part holds no lattice point of the dataset.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "column/assign.h"
#include "common/data_grid.h"
#include "datasets/area_sums.h"
#include "common/finite_element_grid.h"
#include "common/grid_cell.h"

namespace lf {

// What area sampling made of one dataset: the nodes whose part held some of
// its lattice points (and took their mean, or are unknown there), the points
// whose values those means used, and the nodes that fell back to the point sample.
struct AreaCounts {
    int nodesWithMean = 0;
    std::size_t pointsUsed = 0;
    int nodesFellBack = 0;
};

struct AreaSampling {
    std::vector<GivenSamples> given;    // by node index (entry 0 unused)
    std::array<AreaCounts, 5> counts;   // in the order of the dataset units
};

// What the sums of a dataset over the parts of the grid's nodes, at the
// positions the node loop samples (entry k - 1 for node index k), need: the
// parts are made once and shared by every dataset's request. ageRule is
// left false, for the caller to set for the seafloor ages.
AreaRequest areaRequestOf(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions,
                          std::size_t threads = 0);

// The samples and counts from each dataset's sums (in the order of the
// units; sums with no entry for the nodes, as a lattice the point samples
// cannot use gives: every node falls back to the point sample, which names
// the problem).
AreaSampling areaSamplesFrom(int numNod, const std::array<std::vector<PartSum>, 5>& sums);

// The same from the five datasets held whole, on threads threads (0: every processor).
AreaSampling areaSamplesOf(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions,
                           const std::array<const DataGrid*, 5>& datasets, std::size_t threads = 0);

// The sample a node takes from a part's sums: the weighted mean of the values
// that count; unknown when none counts or, by the age rule, when they weigh
// less than half of the part.
// sum is the weighted sum times scale (partSumScale for a part's sums), the
// mean being divided by scale again.
GridSample partSample(double weight, double known, double sum, std::size_t used, bool ageRule, double scale = 1.0);

// The note on standard error of one dataset (its unit, file and role name).
std::string areaSamplingNote(int unit, const std::string& file, const char* roleName, const AreaCounts& c);

} // namespace lf
