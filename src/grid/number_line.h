#pragma once
#include <string>
#include <string_view>

#include "common/units.h"

namespace lf {

struct MessageSink;

// Reads one line of u that should hold 1..n numbers (n <= 99) into
// values[0..n-1]: the first k = min(count, n) numbers of the line, the rest 0.
// A line without any readable number writes the four-record message to the
// sink and stops (stopWith). An end of file is an IoError.
void readNumberLine(InputUnit& u, const MessageSink& out, int n, double* values);

// The same for a line already read from u (the first 132 columns count).
void numberLineValues(std::string_view line, const InputUnit& u, const MessageSink& out, int n, double* values);

// Splits the LR part off an 80-character element or fault-element record:
// lrNumber is the integer after the first "LR" (0 when there is none or
// nothing follows), shortLine the record before the letters, blank-padded to
// 80. u names the unit and file when the LR number cannot be read.
void splitLRNumber(std::string_view line, int& lrNumber, std::string& shortLine, const InputUnit& u);

} // namespace lf
