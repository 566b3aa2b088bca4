#include "datasets/area_sums.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "common/limits.h"
#include "sys/worker_pool.h"

namespace lf {
namespace {

constexpr double degree = 0.017453292519943295;   // pi / 180

// What one row gives one node.
struct RowPiece {
    int node;
    std::size_t points, used;
    double sum;
};

} // namespace

double latticeLongitude(const DataGrid& g, int j) { return g.lonMin + (j - 1) * g.dLon; }
double latticeLatitude(const DataGrid& g, int i) { return g.latMax - (i - 1) * g.dLat; }

bool repeatsSeamColumn(const DataGrid& g) {
    return g.nLon >= 2 && std::fabs((g.lonMax - g.lonMin) - 360.0) <= 1e-6 * (g.dLon > 0 ? g.dLon : 1.0);
}

int countedColumns(const DataGrid& g) { return repeatsSeamColumn(g) ? g.nLon - 1 : g.nLon; }

std::vector<PartSum> sumOverParts(const DataGrid& g, int numNod, const PartsOfRow& partsOf, bool ageRule,
                                  std::size_t threads) {
    if (g.inPart) throw std::logic_error("the sums over the nodes' parts need a dataset held whole");
    const std::size_t nodes = numNod > 0 ? static_cast<std::size_t>(numNod) : 0;
    std::vector<PartSum> sums(nodes + 1);
    if (g.nLat <= 0 || g.nLon <= 0 || nodes == 0) return sums;
    const int columns = countedColumns(g);

    std::vector<std::vector<RowPiece>> rows(static_cast<std::size_t>(g.nLat));
    std::atomic<int> nextRow{1};
    const std::size_t n = threads > 0 ? threads : sys::usableProcessors();
    sys::runOnThreads(n, [&](std::size_t) {
        // The thread's running sums of one row, by node, and the nodes it touched.
        std::vector<RowPiece> running(nodes + 1, RowPiece{0, 0, 0, 0.0});
        std::vector<int> touched, owner;
        for (int i = nextRow.fetch_add(1); i <= g.nLat; i = nextRow.fetch_add(1)) {
            partsOf(latticeLatitude(g, i), owner);
            if (owner.size() != static_cast<std::size_t>(columns))
                throw std::logic_error("the parts of a lattice row cover another number of columns");
            const std::size_t base = g.indexOf(i, 1);
            // A run of points of one node is summed on its own, then added to
            // the node's sums of the row.
            int node = 0;
            RowPiece run{0, 0, 0, 0.0};
            const auto endRun = [&] {
                if (node <= 0 || node > numNod) return;
                RowPiece& r = running[static_cast<std::size_t>(node)];
                if (r.points == 0) touched.push_back(node);
                r.points += run.points;
                r.used += run.used;
                r.sum += run.sum;
            };
            for (int j = 0; j < columns; ++j) {
                const auto ju = static_cast<std::size_t>(j);
                const int k = owner[ju];
                if (k != node) {
                    endRun();
                    node = k;
                    run = RowPiece{k, 0, 0, 0.0};
                }
                if (k <= 0 || k > numNod) continue;
                ++run.points;
                const std::size_t at = base + ju;
                if (g.missingAt(at)) continue;
                const double v = g.valueAt(at);
                if (ageRule && v >= unknownSeafloorAge) continue;
                ++run.used;
                run.sum += v;
            }
            endRun();
            std::vector<RowPiece>& out = rows[static_cast<std::size_t>(i - 1)];
            out.reserve(touched.size());
            for (int k : touched) {
                RowPiece& r = running[static_cast<std::size_t>(k)];
                out.push_back({k, r.points, r.used, r.sum});
                r = RowPiece{0, 0, 0, 0.0};
            }
            touched.clear();
        }
    }, {.holdTraps = true});

    // The rows in their order: the sums do not depend on which thread took which row.
    for (int i = 1; i <= g.nLat; ++i) {
        const double w = std::cos(latticeLatitude(g, i) * degree);
        for (const RowPiece& r : rows[static_cast<std::size_t>(i - 1)]) {
            PartSum& s = sums[static_cast<std::size_t>(r.node)];
            s.points += r.points;
            s.used += r.used;
            s.weight += w * static_cast<double>(r.points);
            s.known += w * static_cast<double>(r.used);
            s.sum += w * r.sum;
        }
    }
    return sums;
}

} // namespace lf
