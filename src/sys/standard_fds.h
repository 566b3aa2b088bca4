#pragma once

namespace lf::sys {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that the
// first file the program opens cannot become its standard input, output or
// error (a log opened on descriptor 2 would take in every message meant for
// standard error). Called first thing in main.
void openNullOnClosedStandardFds() noexcept;

} // namespace lf::sys
