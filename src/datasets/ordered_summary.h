#pragma once
// The summary of a dataset's values gathered by threads in parts, in any
// order, that equals one pass over the values in the grid's order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/data_grid.h"
#include "datasets/value_summary.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lf::netcdf {

// A summary gathered in parts in any order that equals the one pass over
// the values in the grid's order: of equal least (or greatest) values, such
// as 0 and -0, the one at the smallest index is kept, as that pass keeps the
// first.
struct OrderedSummary {
    ValueSummary s;
    std::size_t minAt = static_cast<std::size_t>(-1), maxAt = static_cast<std::size_t>(-1);

    void add(double v, std::size_t k) {
        ++s.present;
        if (v < s.min || (v == s.min && k < minAt)) s.min = v, minAt = k;
        if (v > s.max || (v == s.max && k < maxAt)) s.max = v, maxAt = k;
        s.belowLow += v < s.cuts.lowCut;
        s.belowHigh += v < s.cuts.highCut;
        s.aboveTop += v > s.cuts.topCut;
    }
    // Values k .. k + n - 1 of the grid.
    void addRun(const DataGrid& g, std::size_t k, std::size_t n) { addRun(g, k, n, k); }
    // Values at .. at + n - 1 held by g, which are the values index ..
    // index + n - 1 of the grid (g holding a band of its rows).
    // One loop for each type of values, as DataGrid::missingAt and valueAt take them.
    void addRun(const DataGrid& g, std::size_t at, std::size_t n, std::size_t index) {
        switch (g.values.type) {
        case ValueType::Int16: {
            const std::int16_t* x = g.values.int16() + at;
            const Int16Unpacking u = g.unpack16;
            if (u.scale > 0) {
                addInt16Run(x, n, u, index);
                return;
            }
            for (std::size_t q = 0; q < n; ++q) {
                if (u.missing(x[q]))
                    s.addMissing();
                else
                    add(u.value(x[q]), index + q);
            }
            return;
        }
        case ValueType::Float32: {
            const float* x = g.values.float32() + at;
            for (std::size_t q = 0; q < n; ++q) {
                if (std::isnan(x[q]))
                    s.addMissing();
                else
                    add(static_cast<double>(x[q]), index + q);
            }
            return;
        }
        case ValueType::Float64: break;
        }
        const double* x = g.values.float64() + at;
        for (std::size_t q = 0; q < n; ++q) {
            if (std::isnan(x[q]))
                s.addMissing();
            else
                add(x[q], index + q);
        }
    }
    // 16-bit values of a positive scale: raw * scale + offset does not
    // decrease as the raw value grows (each of the two roundings keeps the
    // order), so each cut parts the raw values at one threshold, found once,
    // and the least and greatest values are those of the least and greatest
    // raw values. Raw values that unpack to the same double have the same bits
    // (a sum that cancels to zero is +0), so which of them is kept as the least
    // or greatest changes nothing.
    void addInt16Run(const std::int16_t* x, std::size_t n, const Int16Unpacking& u, std::size_t index) {
        // The least raw value whose value is not below c (or is above c, when above).
        const auto threshold = [&u](double c, bool above) {
            int lo = -32768, hi = 32768;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                const double v = u.value(static_cast<std::int16_t>(mid));
                if (above ? v > c : v >= c) hi = mid;
                else lo = mid + 1;
            }
            return lo;
        };
        const int low = threshold(s.cuts.lowCut, false), high = threshold(s.cuts.highCut, false);
        const int top = threshold(s.cuts.topCut, true);
        int least = 32767, greatest = -32768;
        std::size_t missed = 0, belowLow = 0, belowHigh = 0, aboveTop = 0;
        std::size_t q = 0;
#ifdef __SSE2__
        // Eight values at a time; a raw value r is below a threshold t of
        // -32767 ..32767 when r < t, and every one is below 32768. Fill values
        // are masked out of every count but their own. Each 16-bit lane counts
        // at most 32767 before it is summed.
        {
            const auto inside = [](int t) { return static_cast<std::int16_t>(t < -32768 ? -32768 : t > 32767 ? 32767 : t); };
            const __m128i fill = _mm_set1_epi16(u.fill), hasFill = _mm_set1_epi16(u.hasFill ? -1 : 0);
            const __m128i tLow = _mm_set1_epi16(inside(low)), tHigh = _mm_set1_epi16(inside(high)),
                          tTop = _mm_set1_epi16(inside(top));
            const __m128i allLow = _mm_set1_epi16(low > 32767 ? -1 : 0), allHigh = _mm_set1_epi16(high > 32767 ? -1 : 0),
                          allTop = _mm_set1_epi16(top > 32767 ? -1 : 0);
            const __m128i hi16 = _mm_set1_epi16(32767), lo16 = _mm_set1_epi16(-32768), ones = _mm_set1_epi16(1);
            __m128i vLeast = hi16, vGreatest = lo16;
            const auto parts = [](int t) { return t > -32768 && t <= 32767; };
            const bool cutsMatter = parts(low) || parts(high) || parts(top);
            const auto total = [&ones](__m128i lanes) {
                alignas(16) std::int32_t sums[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(lanes, ones));
                return static_cast<std::size_t>(sums[0]) + static_cast<std::size_t>(sums[1]) +
                       static_cast<std::size_t>(sums[2]) + static_cast<std::size_t>(sums[3]);
            };
            while (n - q >= 8) {
                const std::size_t start = q, stop = q + std::min<std::size_t>((n - q) / 8, 32767) * 8;
                __m128i cMiss = _mm_setzero_si128(), cLow = cMiss, cHigh = cMiss, cUnderTop = cMiss;
                for (; q < stop; q += 8) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + q));
                    const __m128i isFill = _mm_and_si128(_mm_cmpeq_epi16(v, fill), hasFill);
                    cMiss = _mm_sub_epi16(cMiss, isFill);
                    vLeast = _mm_min_epi16(vLeast, _mm_or_si128(_mm_andnot_si128(isFill, v), _mm_and_si128(isFill, hi16)));
                    vGreatest = _mm_max_epi16(vGreatest, _mm_or_si128(_mm_andnot_si128(isFill, v), _mm_and_si128(isFill, lo16)));
                    if (!cutsMatter) continue;
                    cLow = _mm_sub_epi16(cLow, _mm_andnot_si128(isFill, _mm_or_si128(allLow, _mm_cmplt_epi16(v, tLow))));
                    cHigh = _mm_sub_epi16(cHigh, _mm_andnot_si128(isFill, _mm_or_si128(allHigh, _mm_cmplt_epi16(v, tHigh))));
                    cUnderTop = _mm_sub_epi16(cUnderTop, _mm_andnot_si128(isFill, _mm_or_si128(allTop, _mm_cmplt_epi16(v, tTop))));
                }
                const std::size_t m = total(cMiss), kept = stop - start - m;
                missed += m;
                if (cutsMatter) {
                    belowLow += total(cLow);
                    belowHigh += total(cHigh);
                    aboveTop += kept - total(cUnderTop);
                } else {
                    // Every cut is beyond all raw values or below them all.
                    belowLow += low > 32767 ? kept : 0;
                    belowHigh += high > 32767 ? kept : 0;
                    aboveTop += top <= -32768 ? kept : 0;
                }
            }
            alignas(16) std::int16_t lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), vLeast);
            for (const std::int16_t l : lanes) least = l < least ? l : least;
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), vGreatest);
            for (const std::int16_t l : lanes) greatest = l > greatest ? l : greatest;
        }
#endif
        for (; q < n; ++q) {
            const int r = x[q];
            if (u.hasFill && r == u.fill) {
                ++missed;
                continue;
            }
            least = r < least ? r : least;
            greatest = r > greatest ? r : greatest;
            belowLow += r < low;
            belowHigh += r < high;
            aboveTop += r >= top;
        }
        s.addMissing(missed);
        s.belowLow += belowLow;
        s.belowHigh += belowHigh;
        s.aboveTop += aboveTop;
        if (missed == n) return;
        s.present += n - missed;
        const auto firstOf = [&](int r) {
            std::size_t at = 0;
            while (x[at] != r) ++at;
            return index + at;
        };
        const double vLeast = u.value(static_cast<std::int16_t>(least)), vGreatest = u.value(static_cast<std::int16_t>(greatest));
        if (vLeast < s.min || (vLeast == s.min && firstOf(least) < minAt)) s.min = vLeast, minAt = firstOf(least);
        if (vGreatest > s.max || (vGreatest == s.max && firstOf(greatest) < maxAt)) s.max = vGreatest, maxAt = firstOf(greatest);
    }

    void merge(const OrderedSummary& o) {
        s.present += o.s.present;
        s.missing += o.s.missing;
        s.belowLow += o.s.belowLow;
        s.belowHigh += o.s.belowHigh;
        s.aboveTop += o.s.aboveTop;
        if (o.s.min < s.min || (o.s.min == s.min && o.minAt < minAt)) s.min = o.s.min, minAt = o.minAt;
        if (o.s.max > s.max || (o.s.max == s.max && o.maxAt < maxAt)) s.max = o.s.max, maxAt = o.maxAt;
    }
};

} // namespace lf::netcdf
