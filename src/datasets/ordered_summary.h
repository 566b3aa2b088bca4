#pragma once
// The summary of a dataset's values gathered by threads in parts, in any
// order, that equals one pass over the values in the grid's order.
#include <cstddef>

#include "common/data_grid.h"
#include "datasets/value_summary.h"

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
    void addRun(const DataGrid& g, std::size_t at, std::size_t n, std::size_t index) {
        for (std::size_t q = 0; q < n; ++q) {
            if (g.missingAt(at + q))
                s.addMissing();
            else
                add(g.valueAt(at + q), index + q);
        }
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
