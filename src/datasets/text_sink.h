#pragma once
// Where the bulk text reader puts the values it reads.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/data_grid.h"
#include "datasets/text_numbers.h"
#include "datasets/value_summary.h"

namespace lf::text {

// Where the values of a read go: straight into the caller's doubles, whose
// targets the read does not set keep their values; or into values of the
// read's own, held as float while every value is exact in float and as
// double from the first one that is not (the floats before it are widened
// when the read is done), whose targets not set are 0.
struct Sink {
    double* out = nullptr;   // the caller's doubles, or nullptr for values of its own
    std::size_t n = 0;
    DataValues floats, doubles;   // values [0, switchAt) are floats, [switchAt, n) doubles
    std::size_t switchAt = std::size_t(-1);
    // The summary of the values stored in their order, when it is gathered
    // (values of the sink's own only). The threads of a parallel part store
    // into summaries of their own pieces, merged into it in order.
    ValueSummary* summary = nullptr;

    bool own() const noexcept { return out == nullptr; }

    // Values from k on go to doubles. Throws std::bad_alloc.
    void widenFrom(std::size_t k) {
        doubles = untouchedDataValues(ValueType::Float64, n);
        switchAt = k;
    }
    // Where count values v at k go (true: floats); values from k on must not
    // be stored before this is known. Called in the order of k.
    bool intoFloats(std::size_t k, const double* v, std::size_t count) {
        return intoFloats(k, own() && switchAt == std::size_t(-1) && allExactInFloat(v, count));
    }
    // The same, told whether the values are exact in float.
    bool intoFloats(std::size_t k, bool exact) {
        if (own() && switchAt == std::size_t(-1)) {
            if (exact) return true;
            widenFrom(k);
        }
        return false;
    }
    // Stores count values v at k, added to s when given, in the same pass
    // while they are in cache.
    void store(std::size_t k, const double* v, std::size_t count, bool toFloats, ValueSummary* s) {
        if (!own()) {
            std::memcpy(out + k, v, count * sizeof(double));
        } else if (toFloats) {
            float* f = floats.float32() + k;
            if (s == nullptr) {
                for (std::size_t i = 0; i < count; ++i) f[i] = static_cast<float>(v[i]);
            } else {
                for (std::size_t i = 0; i < count; ++i) f[i] = static_cast<float>(v[i]), s->add(v[i]);
            }
        } else {
            std::memcpy(doubles.float64() + k, v, count * sizeof(double));
            if (s != nullptr)
                for (std::size_t i = 0; i < count; ++i) s->add(v[i]);
        }
    }
    void put(std::size_t k, const double* v, std::size_t count) {
        store(k, v, count, intoFloats(k, v, count), summary);
    }
    void put(std::size_t k, double v) { put(k, &v, 1); }
    void fill(std::size_t k, std::size_t count, double v) {
        if (summary != nullptr) summary->add(v, count);
        if (!own()) {
            std::fill(out + k, out + k + count, v);
        } else if (intoFloats(k, &v, 1)) {
            std::fill(floats.float32() + k, floats.float32() + k + count, static_cast<float>(v));
        } else {
            std::fill(doubles.float64() + k, doubles.float64() + k + count, v);
        }
    }
    // Targets the read leaves as they are: 0 in values of its own.
    void leave(std::size_t k, std::size_t count) {
        if (own()) fill(k, count, 0.0);
    }
};

} // namespace lf::text
