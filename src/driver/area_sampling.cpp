/*
 * Turns sums of dataset values over each node's part of the surface into the samples the nodes
 * take. The parts are built once and wrapped in a request, summing runs that request for each
 * dataset in turn, and the sums then become means plus the counts the note reports. Node indexes
 * are 1-based, so tables hold one entry more than there are nodes.
 */
#include "driver/area_sampling.h"

#include <algorithm>
#include <memory>

#include "common/quoted_text.h"
#include "common/run_datasets.h"
#include "verify/node_parts.h"

namespace lf {

GridSample partSample(double weight, double known, double sum, std::size_t used, bool ageRule, double scale) {
    GridSample s;   // fractions 0: a mean is taken inside the grid, nothing is extrapolated
    // With a weight of 10, values weighing 4 leave an age unknown, while 5 is enough. Testing used
    // first also keeps an empty sum away from the division.
    if (used == 0 || (ageRule && known < 0.5 * weight)) {
        s.unknown = true;
        return s;
    }
    s.value = sum / known / scale;
    return s;
}

AreaRequest areaRequestOf(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions,
                          std::size_t threads) {
    const auto parts = std::make_shared<const NodeParts>(buildNodeParts(grid, positions));
    AreaRequest r;
    r.numNod = grid.numNod;
    r.threads = threads;
    // The latitudes the elements' caps reach.
    r.south = 90;
    // The bounds start inverted, so the first element sets both; a cap of 180 degrees or more
    // widens them to the poles.
    r.north = -90;
    for (const PartElement& e : parts->elements) {
        r.south = std::min(r.south, e.capRadius >= 180.0 ? -90.0 : e.latLo);
        r.north = std::max(r.north, e.capRadius >= 180.0 ? 90.0 : e.latHi);
    }
    // The closures share ownership of the parts, which must outlive this function. Columns are
    // worked out once per lattice, then reused for every row.
    r.partsOf = [parts](const GridFrame& g) -> PartsOfRow {
        const auto columns = std::make_shared<const LatticeColumns>(latticeColumns(g.lonMin, g.dLon, countedColumns(g)));
        return [parts, columns](double lat, std::vector<int>& owner) { ownersOfRow(*parts, *columns, lat, owner); };
    };
    return r;
}

AreaSampling areaSamplesFrom(int numNod, const std::array<std::vector<PartSum>, 5>& sums) {
    AreaSampling a;
    const std::size_t nodes = numNod > 0 ? static_cast<std::size_t>(numNod) : 0;
    a.given.assign(nodes + 1, GivenSamples{});
    for (std::size_t d = 0; d < sums.size(); ++d) {
        AreaCounts& c = a.counts[d];
        const bool ageRule = d == roleIndex(DatasetRole::SeafloorAge);
        for (std::size_t k = 1; k <= nodes; ++k) {
            // A part with points but no usable value does not fall back: it counts as a mean and
            // partSample marks it unknown.
            if (k >= sums[d].size() || sums[d][k].points == 0) {
                ++c.nodesFellBack;
                continue;
            }
            const PartSum& s = sums[d][k];
            ++c.nodesWithMean;
            c.pointsUsed += s.used;
            a.given[k].has[d] = true;
            a.given[k].sample[d] = partSample(s.weight, s.known, s.sum, s.used, ageRule, partSumScale);
        }
    }
    return a;
}

AreaSampling areaSamplesOf(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions,
                           const std::array<const DataGrid*, 5>& datasets, std::size_t threads) {
    AreaRequest r = areaRequestOf(grid, positions, threads);
    std::array<std::vector<PartSum>, 5> sums;
    for (std::size_t d = 0; d < datasets.size(); ++d) {
        // The request is reused, so the rule must be cleared again after the ages.
        r.ageRule = d == roleIndex(DatasetRole::SeafloorAge);
        sums[d] = sumOverParts(*datasets[d], r);
    }
    return areaSamplesFrom(grid.numNod, sums);
}

std::string areaSamplingNote(int unit, const std::string& file, const char* roleName, const AreaCounts& c) {
    return "lithfill2023: unit " + std::to_string(unit) + " (file " + quote(file) + "): " + roleName +
           ", area sampling: " + std::to_string(c.nodesWithMean) + " nodes took the mean over their parts, of " +
           std::to_string(c.pointsUsed) + " points; " + std::to_string(c.nodesFellBack) +
           " nodes fell back to the point sample";
}

} // namespace lf
