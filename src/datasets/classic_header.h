#pragma once
// Where the values of each variable of a netCDF-3 or CDF-5 file end, from the
// file's header. The library reads a file cut short as if the missing bytes
// were zeros, so the reader checks the file's size against these ends itself,
// before it reads anything of the variables.
#include <cstdint>
#include <string>
#include <vector>

namespace lf::netcdf {

// For each variable (by its id), the byte just past its last value; 0 where it
// is not known (no values yet, a streamed record count, a type the header does
// not size). A variable on the record dimension ends within its last record:
// begin + (numrecs - 1) * recsize + its own part of a record. A size that
// overflows is the largest number, which no file reaches. Empty when the
// header cannot be followed.
std::vector<std::uint64_t> classicDataEnds(const std::string& path, bool cdf5, bool offset64);

// The same from the header's bytes (the first bytes of the file, as many as
// the header takes or more).
std::vector<std::uint64_t> classicDataEnds(const std::vector<unsigned char>& header, bool cdf5, bool offset64);

} // namespace lf::netcdf
