#pragma once
// Support for the fuzz targets: each input runs through the real readers with
// its files held in memory, the keyboard answering every pause with an empty
// line and the screen discarded.
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "common/run_errors.h"
#include "common/units.h"
#include "sys/float_bits.h"
#include "sys/held_traps.h"

namespace lf::fuzz {

// The surroundings of one run. Files given to input() are connected through
// FORTn, so the readers open them by the ordinary connection rule.
struct FuzzIo {
    Units io;
    FuzzIo();
    ~FuzzIo();
    FuzzIo(const FuzzIo&) = delete;
    FuzzIo& operator=(const FuzzIo&) = delete;
    // Unit n reads the given bytes.
    void input(int unit, std::string_view contents);
    // Unit n writes a file in a directory of the fuzzing process; returns its path.
    std::string output(int unit, const std::string& name);
};

// Reports what an input did wrong and aborts, which libFuzzer records as a
// finding together with the input.
[[noreturn]] void finding(const std::string& what);

// The program's own floating-point mode for the span of one input: invalid
// operations, division by zero and overflow trap, denormals are taken as zero.
// A trapped operation raises SIGFPE, which the fuzzer records as a finding
// with its input (the program's handler, which would end the process with its
// own report, is not installed). The fuzzer's own code between inputs runs in
// the mode it found.
struct ProgramFloatingPointMode {
    ProgramFloatingPointMode();
    ~ProgramFloatingPointMode();
    ProgramFloatingPointMode(const ProgramFloatingPointMode&) = delete;
    ProgramFloatingPointMode& operator=(const ProgramFloatingPointMode&) = delete;
private:
    std::fenv_t saved_;
    unsigned csr_ = 0;
};

// The targets' own reference computations (a C library conversion of a value
// too large for a double, a difference of two extreme values) run with the
// traps held: they are not the program's and must not be findings.
using sys::withTrapsHeld;

// Tested on the bits, so that it raises nothing whatever the value.
inline void requireFinite(double v, const char* what) {
    if (!sys::isFinite(v)) finding(std::string(what) + " is not finite");
}

// Runs f. True when it returned; false when the run ended by one of the
// program's own ways of stopping: the fatal stop, a run-time input or output
// error, or too little memory. Any other exception escapes and is a finding
// (the program would end with std::terminate).
template <class F>
bool completes(F&& f) {
    try {
        f();
        return true;
    } catch (const FatalStop&) {
    } catch (const IoError&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// The largest single allocation that succeeds while fuzzing. A header may ask
// for any amount of memory; beyond this the input meets the program's own
// out-of-memory path instead of the fuzzer's memory limit.
inline constexpr std::size_t allocationCap = std::size_t{64} << 20;

} // namespace lf::fuzz
