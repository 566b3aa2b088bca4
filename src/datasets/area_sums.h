#pragma once
// The sums of a dataset's values over the parts of the nodes (area sampling):
// every lattice point of the dataset (the repeated seam column of a grid
// that goes round the globe counted once) is given to the node whose part
// holds it, weighing the cosine of its latitude. The values are taken as the
// point samples take them, through the grid's one accessor; missing ones (and,
// for the seafloor ages, ages of 200 Ma or more) are left out of the mean but
// not out of the part's whole weight.
#include <cstddef>
#include <functional>
#include <vector>

#include "common/data_grid.h"

namespace lf {

// What the part of one node holds of a dataset.
struct PartSum {
    double weight = 0;     // the weight of every lattice point in the part
    double known = 0;      // the weight of the points whose values count
    double sum = 0;        // their values, weighted
    std::size_t points = 0, used = 0;   // the points in the part, and those whose values count
};

// For the lattice row at latitude lat (degrees), the node index (1..numNod)
// whose part holds each point of the row, 0 for none: owner[j] for the point
// of column j + 1, over the columns countedColumns gives.
using PartsOfRow = std::function<void(double lat, std::vector<int>& owner)>;

// The sums of g (held whole) over the parts of numNod nodes, entry k for node
// index k (entry 0 unused), on threads threads (0: every processor the process
// may run on). The sums are the same whatever the number of threads and
// however the values are stored: each lattice row is summed on its own, in
// column order (each run of points of one node on its own, then added to the
// node's sum of the row), and the rows are added to the nodes' sums in row
// order. ageRule leaves ages of 200 Ma or more out
// as it leaves out missing values. A grid held in part throws std::logic_error.
std::vector<PartSum> sumOverParts(const DataGrid& g, int numNod, const PartsOfRow& partsOf, bool ageRule,
                                  std::size_t threads = 0);

// The lattice coordinates as the sums take them: longitude of column j and
// latitude of row i (1-based), and whether the last column repeats the first.
double latticeLongitude(const DataGrid& g, int j);
double latticeLatitude(const DataGrid& g, int i);
bool repeatsSeamColumn(const DataGrid& g);
int countedColumns(const DataGrid& g);   // nLon, less the repeated seam column

} // namespace lf
