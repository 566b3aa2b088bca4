/*
 * Turns the two early endings of a run into text for a person, and shortens tokens taken from
 * files so that a message stays readable.
 */
#include "common/run_errors.h"

#include <algorithm>

#include "common/quoted_text.h"

namespace lf {

// The base is built before the members and copies w, so w may be moved into what_ afterwards.
IoError::IoError(int u, std::string f, std::string w)
    : std::runtime_error(w), unit(u), file(std::move(f)), what_(std::move(w)) {}

std::string describe(const IoError& e) {
    std::string s = "lithfill2023: run-time error";
    if (e.unit > 0) s += " on unit " + std::to_string(e.unit);
    if (!e.file.empty()) s += " (file " + quote(e.file) + ")";
    s += ": " + e.what_;
    return s;
}

std::string describe(const FatalStop& s, std::string_view indent) {
    std::string text;
    for (const std::string& record : s.lines) {
        // An empty record has no carriage control to drop, and substr(1) on it would throw.
        const std::string_view shown = std::string_view(record).substr(record.empty() ? 0 : 1);
        if (shown.find_first_not_of(' ') == std::string_view::npos) continue;
        if (!text.empty()) text += '\n';
        text += indent;
        text += shown;
    }
    return text;
}

std::string quotedToken(std::string_view token) {
    if (token.size() <= quotedTokenMost) return quote(token);
    // Cut between characters: a character of valid UTF-8 is kept whole or left out.
    std::size_t cut = 0;
    while (cut < token.size()) {
        // At least one byte is taken, so the loop also moves on where utf8SequenceAt gives 0.
        const std::size_t n = std::max<std::size_t>(utf8SequenceAt(token, cut), 1);
        if (cut + n > quotedTokenMost) break;
        cut += n;
    }
    return "\"" + escapedText(token.substr(0, cut)) + "...\"";
}

} // namespace lf
