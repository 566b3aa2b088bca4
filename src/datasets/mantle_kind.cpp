#include "datasets/mantle_kind.h"

#include "datasets/dataset_notes.h"

namespace lf {

MantleKind mantleKindOf(const ValueSummary& values) {
    if (values.present == 0) return MantleKind::TravelTime;
    const double lo = values.min, hi = values.max;
    // hi - lo can overflow (a trapped fault) only for values of opposite
    // signs, one of them beyond the span in size, and then the span is at
    // least that.
    if (lo <= 0.0 && hi >= 0.0 && (hi >= mantleKindSpan || lo <= -mantleKindSpan)) return MantleKind::BoundaryDepth;
    return hi - lo < mantleKindSpan ? MantleKind::TravelTime : MantleKind::BoundaryDepth;
}

MantleKind mantleGridKindOf(const DataGrid& g) { return mantleKindOf(summarizeValues(g, ValueCuts{})); }

} // namespace lf
