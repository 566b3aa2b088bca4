#pragma once
// The strings of the JSON report hold bytes from outside the program (paths,
// netCDF names and attributes, console lines that echo a file), and JSON text
// is UTF-8. A string that is not valid UTF-8 is kept recoverable, never turned
// into replacement characters: the string itself shows each byte that is not
// part of valid UTF-8 as the four characters \xNN (two lowercase hex digits),
// the rest as it is, and the report's "rawBytes" object holds its exact bytes
// in lowercase hex, keyed by the JSON Pointer (RFC 6901) of the string. Every
// other string is exactly its bytes, and has no entry.
#include <nlohmann/json.hpp>

namespace lf {

// Makes every string value of report valid UTF-8 as above and adds the
// "rawBytes" object (empty when every string was valid) as its last member.
void keepBytesRecoverable(nlohmann::ordered_json& report);

} // namespace lf
