#pragma once
// The facts of a dataset's values that its note and its checks give, gathered
// while the values are read: the threads that parse or decode the values each
// keep a summary of their own part and the parts are merged in the order of
// the values, so that no pass over the values follows the read.
#include <cstddef>
#include <limits>

namespace lf {

// The thresholds a dataset's checks count values beyond: values below
// lowCut, values below highCut and values above topCut. A cut that a dataset
// does not use is left infinite (nothing is below -inf or above +inf).
// Comparisons with infinities raise no floating-point exception.
struct ValueCuts {
    double lowCut = -std::numeric_limits<double>::infinity();
    double highCut = -std::numeric_limits<double>::infinity();
    double topCut = std::numeric_limits<double>::infinity();
};

// The range, the missing count and the counts beyond the cuts of the values
// added so far. add takes a value that is present and never a NaN (a missing
// value goes to addMissing): comparisons only, so nothing here can meet a
// trapped operation.
struct ValueSummary {
    ValueCuts cuts;
    std::size_t present = 0, missing = 0;
    // The least and the greatest value present: +inf and -inf while there is
    // none. Of equal values (0 and -0) the first added is kept.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    std::size_t belowLow = 0, belowHigh = 0, aboveTop = 0;

    ValueSummary() = default;
    explicit ValueSummary(const ValueCuts& c) : cuts(c) {}

    void add(double v) noexcept {
        ++present;
        min = v < min ? v : min;
        max = v > max ? v : max;
        belowLow += v < cuts.lowCut;
        belowHigh += v < cuts.highCut;
        aboveTop += v > cuts.topCut;
    }
    // count copies of v (a repeat count, or values left as 0 by the read).
    void add(double v, std::size_t count) noexcept {
        if (count == 0) return;
        add(v);
        --present;
        present += count;
        belowLow += (v < cuts.lowCut) * (count - 1);
        belowHigh += (v < cuts.highCut) * (count - 1);
        aboveTop += (v > cuts.topCut) * (count - 1);
    }
    void addMissing(std::size_t count = 1) noexcept { missing += count; }

    // Takes in the summary of the values that follow these (the same cuts):
    // merging the parts of a read in their order gives the summary of one
    // pass over all of them, the same double for min and max included.
    void merge(const ValueSummary& later) noexcept {
        present += later.present;
        missing += later.missing;
        min = later.min < min ? later.min : min;
        max = later.max > max ? later.max : max;
        belowLow += later.belowLow;
        belowHigh += later.belowHigh;
        aboveTop += later.aboveTop;
    }
};

} // namespace lf
