#include "datasets/area_sums.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The values of a band as the sums take them, by type, each times
// partSumScale: one(k, v) puts the value at k in v, or says it is missing;
// four(k, ...) gives the values at k .. k + 3 as doubles two by two, 0 where
// missing, and masks of all ones where present. Neither makes an operation
// that a NaN could trap: a missing float is masked out before it is
// converted or compared.
//
// 16-bit values are unpacked with the scale and offset times partSumScale:
// a power of two, so raw * (scale 2^-64) + offset 2^-64 is (raw * scale +
// offset) 2^-64 to the bit, with no multiplication more.
struct Int16Values {
    const std::int16_t* x;
    Int16Unpacking u;   // scale and offset times partSumScale
    Int16Values(const std::int16_t* values, Int16Unpacking unpack) : x(values), u(unpack) {
        u.scale *= partSumScale;
        u.offset *= partSumScale;
    }
    bool one(std::size_t k, double& v) const {
        if (u.missing(x[k])) return false;
        v = u.value(x[k]);
        return true;
    }
#ifdef __SSE2__
    void four(std::size_t k, __m128d& v01, __m128d& v23, __m128d& ok01, __m128d& ok23) const {
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + k));
        const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);   // four 32-bit integers
        const __m128d r01 = _mm_cvtepi32_pd(wide), r23 = _mm_cvtepi32_pd(_mm_shuffle_epi32(wide, 0xEE));
        const __m128d fill = _mm_set1_pd(static_cast<double>(u.fill));
        const __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
        ok01 = u.hasFill ? _mm_xor_pd(_mm_cmpeq_pd(r01, fill), all) : all;
        ok23 = u.hasFill ? _mm_xor_pd(_mm_cmpeq_pd(r23, fill), all) : all;
        const __m128d scale = _mm_set1_pd(u.scale), offset = _mm_set1_pd(u.offset);
        v01 = _mm_and_pd(_mm_add_pd(_mm_mul_pd(r01, scale), offset), ok01);
        v23 = _mm_and_pd(_mm_add_pd(_mm_mul_pd(r23, scale), offset), ok23);
    }
#endif
};

template <class T>
struct FloatValues {
    const T* x;
    bool one(std::size_t k, double& v) const {
        if (std::isnan(x[k])) return false;
        v = static_cast<double>(x[k]) * partSumScale;
        return true;
    }
#ifdef __SSE2__
    void four(std::size_t k, __m128d& v01, __m128d& v23, __m128d& ok01, __m128d& ok23) const {
        if constexpr (sizeof(T) == 4) {
            __m128 f = _mm_loadu_ps(x + k);
            const __m128 ok = _mm_cmpord_ps(f, f);
            f = _mm_and_ps(f, ok);
            v01 = _mm_mul_pd(_mm_cvtps_pd(f), _mm_set1_pd(partSumScale));
            v23 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), _mm_set1_pd(partSumScale));
            ok01 = _mm_castsi128_pd(_mm_unpacklo_epi32(_mm_castps_si128(ok), _mm_castps_si128(ok)));
            ok23 = _mm_castsi128_pd(_mm_unpackhi_epi32(_mm_castps_si128(ok), _mm_castps_si128(ok)));
        } else {
            v01 = _mm_loadu_pd(x + k);
            v23 = _mm_loadu_pd(x + k + 2);
            ok01 = _mm_cmpord_pd(v01, v01);
            ok23 = _mm_cmpord_pd(v23, v23);
            v01 = _mm_mul_pd(_mm_and_pd(v01, ok01), _mm_set1_pd(partSumScale));
            v23 = _mm_mul_pd(_mm_and_pd(v23, ok23), _mm_set1_pd(partSumScale));
        }
    }
#endif
};

// The sum of the n values from k that count, each times partSumScale as
// read gives it (adding to used the number that do; an age of 200 Ma or
// more, times the same, does not count by the age rule), in four sums of the run's columns 0, 4, 8 ..., 1, 5, 9 ... and so on,
// added as (0 + 1) + (2 + 3): four chains of additions that do not wait on one
// another, in one fixed order. Two at a time the same: a value that does not
// count adds +0, which leaves a sum as it is (a sum of them is never -0).
template <class Values>
double sumOfRun(const Values& read, std::size_t k, std::size_t n, bool ageRule, std::size_t& used) {
    double part[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t q = 0;
#ifdef __SSE2__
    __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();
    __m128i counted = _mm_setzero_si128();
    const __m128d unknown = _mm_set1_pd(unknownSeafloorAge * partSumScale);
    for (; q + 4 <= n; q += 4) {
        __m128d v01, v23, ok01, ok23;
        read.four(k + q, v01, v23, ok01, ok23);
        if (ageRule) {
            ok01 = _mm_and_pd(ok01, _mm_cmplt_pd(v01, unknown));
            ok23 = _mm_and_pd(ok23, _mm_cmplt_pd(v23, unknown));
            v01 = _mm_and_pd(v01, ok01);
            v23 = _mm_and_pd(v23, ok23);
        }
        a01 = _mm_add_pd(a01, v01);
        a23 = _mm_add_pd(a23, v23);
        // A mask of all ones is -1: each lane counts the values that count.
        counted = _mm_sub_epi64(counted, _mm_add_epi64(_mm_castpd_si128(ok01), _mm_castpd_si128(ok23)));
    }
    _mm_storeu_pd(part, a01);
    _mm_storeu_pd(part + 2, a23);
    alignas(16) std::int64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counted);
    used += static_cast<std::size_t>(lanes[0] + lanes[1]);
#endif
    for (std::size_t r = 0; q < n; ++q, r = (r + 1) % 4) {
        double v = 0;
        if (!read.one(k + q, v) || (ageRule && v >= unknownSeafloorAge * partSumScale)) continue;
        ++used;
        part[r] += v;
    }
    return (part[0] + part[1]) + (part[2] + part[3]);
}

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
            // the node's sums of the row. read.one(k, v) gives the value at k
            // in v, or false for a missing one; read.four(k, ...) the four
            // values from k, two by two, 0 where missing, with the masks of those
            // present: one loop for each type of values.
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
                        run.sum = sumOfRun(read, base + j, end - j, ageRule, run.used);
                    }
                    j = end;
                }
                endRun();
            };
            switch (band.values.type) {
            case ValueType::Int16: sumRow(Int16Values(band.values.int16(), band.unpack16)); break;
            case ValueType::Float32: sumRow(FloatValues<float>{band.values.float32()}); break;
            case ValueType::Float64: sumRow(FloatValues<double>{band.values.float64()}); break;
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
