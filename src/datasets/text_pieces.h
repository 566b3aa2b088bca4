#pragma once
// The parallel part of the bulk text reader: long runs of complete lines
// read in pieces on every thread the process may use.
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "datasets/text_numbers.h"
#include "datasets/text_sink.h"

namespace lf::text {

// Long runs of complete lines are split into pieces of about pieceBytes,
// each starting on a new line, that are read on all the threads the machine
// offers, each piece into scratch space of its own. The pieces are placed in
// order: once the count of values of every piece before a piece is known,
// its values are stored at their place, by whichever thread finds it next in
// turn. A thread goes on to the next piece without waiting for its own to be
// placed, up to a window of pieces ahead of the first one not yet placed, so
// that a thread that the system holds back stops the others only when the
// window is full. A piece that stops at an item that is not simple ends the
// parallel part there: the pieces after it are dropped and the sequential
// reader goes on from that item. The piece in which the read reaches its last
// value is read again up to that value, so that the reader stands just after
// it. The values, the counts and any error are those of a sequential read.
inline constexpr std::size_t pieceBytes = std::size_t{1} << 18;
inline constexpr std::size_t windowPerThread = 2;
// After a parallel part that an item stopped, the sequential reader reads
// this much before the next parallel part: a text full of such items is read
// at the speed of one thread, not with the work of every thread dropped.
inline constexpr std::size_t probationBytes = std::size_t{4} << 20;


// Scratch space for values, handed on from piece to piece.
struct Scratch {
    std::unique_ptr<double[]> v;
    std::size_t size = 0;
    Scratch() = default;
    Scratch(Scratch&& o) noexcept : v(std::move(o.v)), size(std::exchange(o.size, 0)) {}
    Scratch& operator=(Scratch&& o) noexcept {
        v = std::move(o.v);
        size = std::exchange(o.size, 0);
        return *this;
    }
    double* room(std::size_t n) {
        if (size < n) {
            v.reset(new double[n]);
            size = n;
        }
        return v.get();
    }
};

// The start of the first line that begins at x or after it, in text [p, e)
// that ends with a line end.
inline const char* lineStartFrom(const char* p, const char* e, const char* x) {
    if (x <= p) return p;
    if (x >= e) return e;
    return static_cast<const char*>(std::memchr(x - 1, '\n', static_cast<std::size_t>(e - x + 1))) + 1;
}

// Reads the complete lines [p, e) in pieces on up to threads threads, the
// values from k on into the sink, at most max of them. Throws std::bad_alloc.
SimpleRun parallelRun(const char* p, const char* e, Sink& sink, std::size_t k, std::size_t max,
                      std::size_t threads, bool mapped);

} // namespace lf::text
