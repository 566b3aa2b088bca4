#pragma once
#include <cstddef>
#include <string>

#include "common/data_grid.h"
#include "common/units.h"
#include "datasets/value_summary.h"

namespace lf {

// The outcome of a bulk read of reals.
struct BulkReadResult {
    // Changed: the file changed while it was read (it was cut short under
    // its mapping, or its size or time of change moved); nothing read counts.
    enum Status { Ok, EndOfFile, BadToken, Changed } status = Ok;
    std::size_t read = 0;   // values read (nulls and values left by a slash count as read)
    std::string token;      // the offending token, for BadToken
};

// Reads n reals into out[0..n-1] as one free-format read of the unit: it starts
// on a new line, values may be spread over lines in any way, and whatever
// follows the last value on its line is ignored. Null values and the values
// after a slash are left unchanged. The fast path for large datasets: no
// stream extraction per value, the text of a large regular file read mapped
// (the unit then stands where the read ended) and parsed on every thread.
BulkReadResult readFreeReals(InputUnit& u, double* out, std::size_t n);

// The same read into values of its own, held in the narrowest type that
// holds every value read exactly: float (ValueType::Float32) when each is
// exact in float, else double; read back as doubles they are the values
// readFreeReals gives. Targets that the read leaves (null values, those after
// a slash) are 0. After an end of file or a bad token the values are not
// complete. When summary is given, the summary of the values stored (the
// targets left as 0 included), with the cuts it holds, is gathered into it by
// the threads that parse them. Throws std::bad_alloc when the values cannot
// be had.
BulkReadResult readFreeRealsHeld(InputUnit& u, std::size_t n, DataValues& values, ValueSummary* summary = nullptr);

} // namespace lf
