#include "datasets/area_sums.h"

#include <algorithm>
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

double latticeLongitude(const GridFrame& g, int j) { return g.lonMin + (j - 1) * g.dLon; }
double latticeLatitude(const GridFrame& g, int i) { return g.latMax - (i - 1) * g.dLat; }

bool repeatsSeamColumn(const GridFrame& g) {
    return g.nLon >= 2 && std::fabs((g.lonMax - g.lonMin) - 360.0) <= 1e-6 * (g.dLon > 0 ? g.dLon : 1.0);
}

int countedColumns(const GridFrame& g) { return repeatsSeamColumn(g) ? g.nLon - 1 : g.nLon; }

PartSumming beginPartSums(const AreaRequest& request, const GridFrame& frame) {
    PartSumming s;
    s.frame = frame;
    // A lattice the point samples cannot use gives no sums: every node falls
    // back to the point sample, which names the problem.
    const bool usable = frame.nLat >= 2 && frame.nLon >= 2 && frame.dLat > 0 && frame.dLon > 0;
    s.numNod = usable && request.numNod > 0 ? request.numNod : 0;
    if (s.numNod == 0) return s;
    s.partsOf = request.partsOf(frame);
    s.ageRule = request.ageRule;
    s.threads = request.threads;
    s.sums.assign(static_cast<std::size_t>(s.numNod) + 1, PartSum{});
    return s;
}

void addBandToPartSums(PartSumming& s, const DataGrid& band, int firstRow) {
    const GridFrame& g = s.frame;
    if (firstRow < s.nextRow || band.nLon != g.nLon || band.nLat < 0 || firstRow + band.nLat - 1 > g.nLat ||
        band.inPart)
        throw std::logic_error("a band of rows handed to the sums over the nodes' parts is out of order or shape");
    s.nextRow = firstRow + band.nLat;
    const int numNod = s.numNod;
    const auto nodes = static_cast<std::size_t>(numNod);
    if (band.nLat == 0 || g.nLon <= 0 || nodes == 0) return;
    const int columns = countedColumns(g);
    const bool ageRule = s.ageRule;

    std::vector<std::vector<RowPiece>> rows(static_cast<std::size_t>(band.nLat));
    std::atomic<int> nextRow{0};
    const std::size_t n = std::min<std::size_t>(s.threads > 0 ? s.threads : sys::usableProcessors(),
                                                static_cast<std::size_t>(band.nLat));
    sys::runOnThreads(n, [&](std::size_t) {
        // The thread's running sums of one row, by node, and the nodes it touched.
        std::vector<RowPiece> running(nodes + 1, RowPiece{0, 0, 0, 0.0});
        std::vector<int> touched, owner;
        for (int q = nextRow.fetch_add(1); q < band.nLat; q = nextRow.fetch_add(1)) {
            s.partsOf(latticeLatitude(g, firstRow + q), owner);
            if (owner.size() != static_cast<std::size_t>(columns))
                throw std::logic_error("the parts of a lattice row cover another number of columns");
            const std::size_t base = band.indexOf(q + 1, 1);
            // A run of points of one node is summed on its own, then added to
            // the node's sums of the row. read(k, v) gives the value at k in v,
            // or false for a missing one: one loop for each type of values.
            const auto sumRow = [&](const auto& read) {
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
                for (std::size_t j = 0; j < static_cast<std::size_t>(columns);) {
                    const int k = owner[j];
                    std::size_t end = j + 1;
                    while (end < static_cast<std::size_t>(columns) && owner[end] == k) ++end;
                    if (k > 0 && k <= numNod) {
                        endRun();
                        node = k;
                        run = RowPiece{k, end - j, 0, 0.0};
                        // Four sums, of the run's columns 0, 4, 8 ..., 1, 5, 9 ... and
                        // so on, added as (0 + 1) + (2 + 3): four chains of additions
                        // that do not wait on one another, in one fixed order.
                        double part[4] = {0.0, 0.0, 0.0, 0.0};
                        const auto take = [&](std::size_t c, double& into) {
                            double v = 0;
                            if (!read(base + c, v) || (ageRule && v >= unknownSeafloorAge)) return;
                            ++run.used;
                            into += v;
                        };
                        std::size_t c = j;
                        for (; c + 4 <= end; c += 4) {
                            take(c, part[0]);
                            take(c + 1, part[1]);
                            take(c + 2, part[2]);
                            take(c + 3, part[3]);
                        }
                        for (std::size_t r = 0; c < end; ++c, ++r) take(c, part[r]);
                        run.sum = (part[0] + part[1]) + (part[2] + part[3]);
                    }
                    j = end;
                }
                endRun();
            };
            switch (band.values.type) {
            case ValueType::Int16: {
                const std::int16_t* x = band.values.int16();
                const Int16Unpacking u = band.unpack16;
                sumRow([x, u](std::size_t at, double& v) {
                    if (u.missing(x[at])) return false;
                    v = u.value(x[at]);
                    return true;
                });
                break;
            }
            case ValueType::Float32: {
                const float* x = band.values.float32();
                sumRow([x](std::size_t at, double& v) {
                    if (std::isnan(x[at])) return false;
                    v = static_cast<double>(x[at]);
                    return true;
                });
                break;
            }
            case ValueType::Float64: {
                const double* x = band.values.float64();
                sumRow([x](std::size_t at, double& v) {
                    if (std::isnan(x[at])) return false;
                    v = x[at];
                    return true;
                });
                break;
            }
            }
            std::vector<RowPiece>& out = rows[static_cast<std::size_t>(q)];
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
    for (int q = 0; q < band.nLat; ++q) {
        const double w = std::cos(latticeLatitude(g, firstRow + q) * degree);
        for (const RowPiece& r : rows[static_cast<std::size_t>(q)]) {
            PartSum& p = s.sums[static_cast<std::size_t>(r.node)];
            p.points += r.points;
            p.used += r.used;
            p.weight += w * static_cast<double>(r.points);
            p.known += w * static_cast<double>(r.used);
            p.sum += w * r.sum;
        }
    }
}

std::vector<PartSum> sumOverParts(const DataGrid& g, const AreaRequest& request) {
    if (g.inPart) throw std::logic_error("the sums over the nodes' parts need a dataset held whole");
    PartSumming s = beginPartSums(request, g);
    if (g.nLat > 0 && g.nLon > 0) addBandToPartSums(s, g, 1);
    return std::move(s.sums);
}

} // namespace lf
