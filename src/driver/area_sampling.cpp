#include "driver/area_sampling.h"

#include "common/quoted_text.h"
#include "datasets/area_sums.h"
#include "verify/node_parts.h"

namespace lf {

GridSample partSample(double weight, double known, double sum, std::size_t used, bool ageRule) {
    GridSample s;   // fractions 0: a mean is taken inside the grid, nothing is extrapolated
    if (used == 0 || (ageRule && known < 0.5 * weight)) {
        s.unknown = true;
        return s;
    }
    s.value = sum / known;
    return s;
}

AreaSampling areaSamplesOf(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions,
                           const std::array<const DataGrid*, 5>& datasets, std::size_t threads) {
    AreaSampling a;
    const std::size_t nodes = grid.numNod > 0 ? static_cast<std::size_t>(grid.numNod) : 0;
    a.given.assign(nodes + 1, GivenSamples{});
    const NodeParts parts = buildNodeParts(grid, positions);
    for (std::size_t d = 0; d < datasets.size(); ++d) {
        const DataGrid& g = *datasets[d];
        AreaCounts& c = a.counts[d];
        if (g.nLat < 2 || g.nLon < 2 || !(g.dLat > 0) || !(g.dLon > 0)) {
            c.nodesFellBack = grid.numNod;
            continue;
        }
        const bool ageRule = d == 2;
        const LatticeColumns columns = latticeColumns(g.lonMin, g.dLon, countedColumns(g));
        const PartsOfRow partsOf = [&](double lat, std::vector<int>& owner) { ownersOfRow(parts, columns, lat, owner); };
        const std::vector<PartSum> sums = sumOverParts(g, grid.numNod, partsOf, ageRule, threads);
        for (std::size_t k = 1; k <= nodes; ++k) {
            const PartSum& s = sums[k];
            if (s.points == 0) {
                ++c.nodesFellBack;
                continue;
            }
            ++c.nodesWithMean;
            c.pointsUsed += s.used;
            a.given[k].has[d] = true;
            a.given[k].sample[d] = partSample(s.weight, s.known, s.sum, s.used, ageRule);
        }
    }
    return a;
}

std::string areaSamplingNote(int unit, const std::string& file, const char* roleName, const AreaCounts& c) {
    return "lithfill2023: unit " + std::to_string(unit) + " (file " + quote(file) + "): " + roleName +
           ", area sampling: " + std::to_string(c.nodesWithMean) + " nodes took the mean over their parts, of " +
           std::to_string(c.pointsUsed) + " points; " + std::to_string(c.nodesFellBack) +
           " nodes fell back to the point sample";
}

} // namespace lf
