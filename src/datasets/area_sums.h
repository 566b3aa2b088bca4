#pragma once
// The sums of a dataset's values over the parts of the nodes (area sampling):
// every lattice point of the dataset (the repeated seam column of a grid
// that goes round the globe counted once) is given to the node whose part
// holds it, weighing the cosine of its latitude. The values are taken as the
// point samples take them, through the grid's one accessor; missing ones (and,
// for the seafloor ages, ages of 200 Ma or more) are left out of the mean but
// not out of the part's whole weight.
//
// The sums are the same whatever the number of threads and however the
// values are stored or read: each lattice row is summed on its own, each run
// of points of one node on its own (in four interleaved sums of every fourth
// column, added in one fixed order) and then added to the node's sum of the
// row in column order, and the rows are added to the nodes' sums in row
// order, north to south. A reader may therefore hand the rows over in bands
// of whole rows, north to south, and hold no more than a band at a time.
#include <cstddef>
#include <functional>
#include <vector>

#include "common/data_grid.h"

namespace lf {

// What the part of one node holds of a dataset.
struct PartSum {
    double weight = 0;     // the weight of every lattice point in the part
    double known = 0;      // the weight of the points whose values count
    double sum = 0;        // their values, weighted, times partSumScale
    std::size_t points = 0, used = 0;   // the points in the part, and those whose values count
};

// The values are summed times 2^-64, so that no sum of finite values (of
// fewer than 2^60 points) overflows, however large they are; the mean is the
// sum over the known weight, divided by it again. A power of two changes no
// rounding, but of values below 2^-958, which the program's mode then
// flushes to zero.
inline constexpr double partSumScale = 0x1p-64;

// For the lattice row at latitude lat (degrees), the node index (1..numNod)
// whose part holds each point of the row, 0 for none: owner[j] for the point
// of column j + 1, over the columns countedColumns gives.
using PartsOfRow = std::function<void(double lat, std::vector<int>& owner)>;

// What the sums of a dataset over the parts of a run's nodes need of the
// run: the number of nodes, the owners of the points of a row of the
// dataset's lattice (made once the lattice is known), the latitudes (degrees)
// beyond which no part reaches, so that a reader need not read rows there,
// and whether the age rule holds: ages of 200 Ma or more are left out as
// missing values are.
struct AreaRequest {
    int numNod = 0;
    std::function<PartsOfRow(const GridFrame&)> partsOf;
    double south = -90, north = 90;
    bool ageRule = false;
    std::size_t threads = 0;     // 0: every processor the process may run on
    std::size_t bandBytes = 0;   // a reader's bands of rows: about this many bytes (0: its own choice)
};

// The sums of one dataset being gathered: of the lattice of frame, for the
// nodes of the request, entry k for node index k (entry 0 unused).
struct PartSumming {
    GridFrame frame;
    int numNod = 0;
    PartsOfRow partsOf;
    bool ageRule = false;
    std::size_t threads = 0;
    int nextRow = 1;               // the first row not yet added
    std::vector<PartSum> sums;
};

PartSumming beginPartSums(const AreaRequest& request, const GridFrame& frame);

// Adds the rows firstRow .. firstRow + band.nLat - 1 (1-based, of the
// summing's lattice) whose values band holds whole: band has the lattice's
// columns and value type (and 16-bit unpacking), its row 1 being row
// firstRow. Bands must come in row order, north to south, with no row
// skipped but rows no part reaches (their sums are zero); a band out of order
// throws std::logic_error.
void addBandToPartSums(PartSumming& s, const DataGrid& band, int firstRow);

// The sums of g (held whole; held in part throws std::logic_error) over the
// parts of the request's nodes.
std::vector<PartSum> sumOverParts(const DataGrid& g, const AreaRequest& request);

// The lattice coordinates as the sums take them: longitude of column j and
// latitude of row i (1-based), and whether the last column repeats the first.
double latticeLongitude(const GridFrame& g, int j);
double latticeLatitude(const GridFrame& g, int i);
bool repeatsSeamColumn(const GridFrame& g);
int countedColumns(const GridFrame& g);   // nLon, less the repeated seam column

} // namespace lf
