/*
 * Turns arbitrary bytes into a form that stays on one line and can be read back. pieceAt makes
 * each decision: it asks utf8SequenceAt how long the character at the index is, copies or escapes
 * it, and moves the index past it. escapeInto and escapedText both loop over pieceAt, so the fixed
 * buffer and the string follow the same rules, and quote only adds the quotation marks.
 */
#include "common/quoted_text.h"

#include <cstdint>

namespace lf {
namespace {

unsigned char byteAt(std::string_view s, std::size_t i) noexcept { return static_cast<unsigned char>(s[i]); }

bool isContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// The code point of the valid sequence of n bytes at s[i].
std::uint32_t codePoint(std::string_view s, std::size_t i, std::size_t n) noexcept {
    // n must come from utf8SequenceAt, since nothing is checked here. For C3 A9, the lead leaves 3
    // and the next byte 0x29, giving 0xE9.
    const unsigned char lead = byteAt(s, i);
    std::uint32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (byteAt(s, i + k) & 0x3Fu);
    return c;
}

// A valid character that moves, splits or reorders what a terminal shows.
bool steersDisplay(std::uint32_t c) noexcept {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

constexpr char hexDigits[] = "0123456789abcdef";

// One piece of the shown form: at most four escaped bytes.
struct Piece {
    // Four bytes at four characters each fill this exactly; put does not check the bound.
    char text[16];
    std::size_t n = 0;
    void put(char c) noexcept { text[n++] = c; }
    void escaped(char c) noexcept {
        put('\\');
        put(c);
    }
    void escapedByte(unsigned char b) noexcept {
        escaped('x');
        put(hexDigits[b >> 4]);
        put(hexDigits[b & 0x0F]);
    }
};

// The shown form of the character (or the stray byte) at s[i]; i moves past it.
Piece pieceAt(std::string_view s, std::size_t& i) noexcept {
    Piece p;
    const unsigned char b = byteAt(s, i);
    const std::size_t n = utf8SequenceAt(s, i);
    // Only one byte is consumed, so a valid character right after a broken sequence is still
    // recognised: E2 82 41 shows as \xe2\x82A.
    if (n == 0) {
        p.escapedByte(b);
        ++i;
        return p;
    }
    if (n == 1) {
        ++i;
        switch (b) {
        case '\\': p.escaped('\\'); return p;
        case '"': p.escaped('"'); return p;
        case '\n': p.escaped('n'); return p;
        case '\r': p.escaped('r'); return p;
        case '\t': p.escaped('t'); return p;
        default: break;
        }
        if (b < 0x20 || b == 0x7F) p.escapedByte(b);
        else p.put(static_cast<char>(b));
        return p;
    }
    // Such a character is escaped byte by byte, not by code point: U+0085 shows as \xc2\x85.
    const bool escape = steersDisplay(codePoint(s, i, n));
    for (std::size_t k = 0; k < n; ++k) {
        if (escape) p.escapedByte(byteAt(s, i + k));
        else p.put(s[i + k]);
    }
    i += n;
    return p;
}

} // namespace

std::size_t utf8SequenceAt(std::string_view s, std::size_t i) noexcept {
    if (i >= s.size()) return 0;
    const unsigned char b = byteAt(s, i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3;
    else if (b >= 0xF0 && b <= 0xF4) n = 4;
    else return 0;   // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF (F5..FF)
    // i is below the size here, so the subtraction cannot wrap.
    if (s.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if (!isContinuation(byteAt(s, i + k))) return 0;
    // The loop has already held this byte to 80..BF, so each special lead needs just one further
    // bound.
    const unsigned char second = byteAt(s, i + 1);
    if (b == 0xE0 && second < 0xA0) return 0;   // overlong
    if (b == 0xED && second > 0x9F) return 0;   // a surrogate
    if (b == 0xF0 && second < 0x90) return 0;   // overlong
    if (b == 0xF4 && second > 0x8F) return 0;   // beyond U+10FFFF
    return n;
}

bool isValidUtf8(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::size_t escapeInto(std::string_view s, char* out, std::size_t size) noexcept {
    std::size_t written = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Piece p = pieceAt(s, i);
        // written never exceeds size, so the difference cannot wrap. Stopping, rather than
        // skipping the piece, keeps the output a prefix of the full form: with 3 bytes left, a
        // \x01 needing 4 ends it.
        if (size - written < p.n) break;
        for (std::size_t k = 0; k < p.n; ++k) out[written++] = p.text[k];
    }
    return written;
}

std::string escapedText(std::string_view s) {
    std::string shown;
    shown.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Piece p = pieceAt(s, i);
        shown.append(p.text, p.n);
    }
    return shown;
}

std::string quote(std::string_view s) { return "\"" + escapedText(s) + "\""; }

} // namespace lf
