#pragma once
#include <cstddef>
#include <string>

#include "common/units.h"

namespace lf {

// The outcome of a bulk read of reals.
struct BulkReadResult {
    enum Status { Ok, EndOfFile, BadToken } status = Ok;
    std::size_t read = 0;   // values read (nulls and values left by a slash count as read)
    std::string token;      // the offending token, for BadToken
};

// Reads n reals into out[0..n-1] as one free-format read of the unit: it starts
// on a new line, values may be spread over lines in any way, and whatever
// follows the last value on its line is ignored. Null values and the values
// after a slash are left unchanged. The fast path for large datasets: no
// allocation and no stream extraction per value.
BulkReadResult readFreeReals(InputUnit& u, double* out, std::size_t n);

} // namespace lf
