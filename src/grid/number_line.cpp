#include "grid/number_line.h"

#include <algorithm>

#include "common/fields.h"
#include "common/free_format.h"
#include "common/run_errors.h"
#include "common/stop.h"

namespace lf {
namespace {

constexpr std::size_t lineColumns = 132;

// Counts the numbers of a line by the scan rules: a token counts when it has a
// digit and ends at a blank, comma, slash or the end of the columns; any other
// stray character stops the scan, and the token open there is not counted.
int countNumbers(std::string_view line) {
    bool digitSeen = false, exponentSeen = false, signClosed = false, pointClosed = false;
    int count = 0;
    for (const char c : line) {
        if (c == ' ' || c == ',' || c == '/') {
            signClosed = exponentSeen = pointClosed = false;
            if (digitSeen) {
                ++count;
                digitSeen = false;
            }
        } else if (c == '+' || c == '-') {
            if (signClosed) return count;
            signClosed = true;
        } else if (c == 'E' || c == 'D' || c == 'e' || c == 'd') {
            if (exponentSeen) return count;
            exponentSeen = true;
            signClosed = false;
            pointClosed = true;
        } else if (c == '.') {
            if (pointClosed) return count;
            pointClosed = true;
        } else if (c >= '0' && c <= '9') {
            signClosed = digitSeen = true;
        } else {
            return count;
        }
    }
    return digitSeen ? count + 1 : count;
}

} // namespace

void readNumberLine(InputUnit& u, const MessageSink& out, int n, double* values) {
    std::string_view raw;
    if (!nextLine(u, raw))
        throw IoError(u.unit, u.path, "end of file where a line of up to " + std::to_string(n) +
                                          " numbers was expected");
    numberLineValues(raw, u, out, n, values);
}

void numberLineValues(std::string_view raw, const InputUnit& u, const MessageSink& out, int n, double* values) {
    char columns[lineColumns];
    const std::size_t taken = std::min(raw.size(), lineColumns);
    raw.copy(columns, taken);
    std::fill(columns + taken, columns + lineColumns, ' ');
    const std::string_view line(columns, lineColumns);

    const int count = countNumbers(line);
    if (count == 0) {
        // "ERR0R" (with a zero) is the program's exact text.
        stopWith(out, {" ", Rec(" ERR0R: A LINE OF PARAMETER INPUT WHICH WAS SUPPOSED TO CONTAIN 1~").i(n, 2).a(" NUMBERS"),
                       " COULD NOT BE INTERPRETED.  LINE FOLLOWS:", " " + std::string(line)});
    }
    const int k = std::min(count, n);
    FreeTarget targets[99];
    for (int j = 0; j < k; ++j) targets[j] = FreeTarget(values[j]);
    readFreeText(line, u, std::span(targets, static_cast<std::size_t>(k)));
    for (int j = k; j < n; ++j) values[j] = 0.0;
}

void splitLRNumber(std::string_view line, int& lrNumber, std::string& shortLine, const InputUnit& u) {
    const std::size_t last = line.find_last_not_of(' ');
    const std::size_t L = last == std::string_view::npos ? 0 : last + 1;
    const std::size_t at = line.find("LR");
    lrNumber = 0;
    if (at == std::string_view::npos) {
        shortLine.assign(line);
    } else {
        // p = at + 1 counts from 1: the number stands in characters p+2..L.
        if (L > at + 2) readFreeText(line.substr(at + 2, L - (at + 2)), u, {lrNumber});
        shortLine.assign(line.substr(0, at));
    }
    shortLine.resize(80, ' ');
}

} // namespace lf
