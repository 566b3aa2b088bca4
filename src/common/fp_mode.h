#pragma once

namespace lf {

// Traps invalid operations, division by zero and overflow, and takes
// underflowing results and denormal operands as zero. A trapped fault ends the
// process at once with a one-line report and exit status 3; any output file
// still being written to a temporary is removed first.
void enableFloatingPointMode();

// The same mode on the calling thread only, without the handler: a trapped
// fault raises SIGFPE for whatever handler is installed (the fuzz targets
// leave it to the fuzzer, which records it as a finding).
void applyFloatingPointMode();

// What a trapped fault was, from the si_code of its SIGFPE ("division by
// zero"). Async-signal-safe.
const char* floatingPointFaultName(int siCode) noexcept;

// Path of a temporary output file that the fault handler must remove (empty to
// clear). Kept in static storage so that the handler can use it safely.
void setPendingTemporary(const char* path) noexcept;

} // namespace lf
