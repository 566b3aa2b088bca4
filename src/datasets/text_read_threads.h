#pragma once
#include <cstddef>

namespace lf {

// The threads readFreeReals may use for a large read: 0 (the default) takes
// every processor the process may run on; 1 reads on the calling thread
// only. The values read and every error report are the same for any setting;
// benchmarks and tests set it to compare the two ways.
void setBulkReadThreads(std::size_t n);

// The number of threads a large read uses now (at least 1).
std::size_t bulkReadThreads();

} // namespace lf
