#pragma once

namespace lf {

// Traps invalid operations, division by zero and overflow, and takes
// underflowing results and denormal operands as zero. A trapped fault ends the
// process at once with a one-line report and exit status 3; the pending
// temporary files (sys/pending_files.h) are removed first.
void enableFloatingPointMode();

// The same mode on the calling thread only, without the handler: a trapped
// fault raises SIGFPE for whatever handler is installed (the fuzz targets
// leave it to the fuzzer, which records it as a finding).
void applyFloatingPointMode();

// What a trapped fault was, from the si_code of its SIGFPE ("division by
// zero"). Async-signal-safe.
const char* floatingPointFaultName(int siCode) noexcept;

} // namespace lf
