#pragma once
// Names and tokens as our own messages on standard error show them: bytes
// from outside the program (a file name, a token of a file, a netCDF name or
// attribute) never reach the terminal as they are. A message stays one line,
// no escape sequence or bell reaches the terminal, and a quote in a name
// cannot be taken for the end of the quoting: the shown form is unambiguous,
// and the bytes can be recovered from it.
//
// The shown form keeps printable ASCII and valid UTF-8 as they are ("é" stays
// "é") and escapes:
//   \\  \"             a backslash and a double quote
//   \n  \r  \t         a line end, a carriage return, a tab
//   \xNN               (two lowercase hex digits) each byte of any other
//                      control (C0, DEL), of a byte that is not part of valid
//                      UTF-8 (a stray continuation, a cut or overlong
//                      sequence, a surrogate, beyond U+10FFFF), and of a valid
//                      character that steers the display: the C1 controls
//                      U+0080..U+009F, the line and paragraph separators
//                      U+2028 and U+2029, and the bidirectional marks,
//                      embeddings, overrides and isolates (U+061C, U+200E,
//                      U+200F, U+202A..U+202E, U+2066..U+2069).
#include <cstddef>
#include <string>
#include <string_view>

namespace lf {

// The length of the valid UTF-8 sequence (shortest form, no surrogate, at
// most U+10FFFF) that begins at s[i], 1 for an ASCII byte; 0 when the byte at
// i begins none.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) noexcept;

// Whether every byte of s is part of valid UTF-8.
bool isValidUtf8(std::string_view s) noexcept;

// The shown form of s, without quotes, written into out, never more than size
// bytes and never part of an escape or of a character: what does not fit is
// left out whole. Returns the bytes written. Async-signal-safe (no allocation),
// for the reports written from signal handlers.
std::size_t escapeInto(std::string_view s, char* out, std::size_t size) noexcept;

// The shown form of s, without quotes.
std::string escapedText(std::string_view s);

// The shown form of s in double quotes: how every message quotes a name or a
// token.
std::string quote(std::string_view s);

} // namespace lf
