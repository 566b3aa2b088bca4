#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lf {

// Fixed-width fields in Fortran edit-descriptor notation. Each function appends
// exactly w characters to out (w asterisks when the value does not fit).
//
//   putI   Iw    integer, right-justified
//   putF   Fw.d  fixed point with d decimals
//   putE   Ew.d  exponent form 0.ddddE+xx; with scale = 1 (the 1P scale factor)
//                one digit before the point, d.dddE+xx. letter is 'E' or 'D'.
//                An exponent of three digits is written without its letter.
//   putES  ESw.d one non-zero digit before the point, d decimals, letter E
//   putL   Lw    T or F, right-justified
//   putA   Aw    text in w columns (w = 0: the whole text)
//   putX   nX    n blanks
//
// The scale factor changes only the exponent forms: a fixed field is never
// multiplied by it.
void putI(std::string& out, std::int64_t v, int w);
void putF(std::string& out, double v, int w, int d);
void putE(std::string& out, double v, int w, int d, int scale = 0, char letter = 'E');
void putES(std::string& out, double v, int w, int d);
void putL(std::string& out, bool v, int w);
void putA(std::string& out, std::string_view text, int w = 0);
void putX(std::string& out, int n);

// A record under construction: one output line whose first character is the
// carriage control. The 1P scale factor, once set, holds for the later exponent
// fields of the same record, as in a Fortran format, and for no other record:
// a record is begun only by its constructor or by restart, both of which
// begin it without a scale factor, and its text is changed only by appending
// fields.
struct Rec {
    Rec() = default;
    explicit Rec(std::string_view s) : text_(s) {}
    // Begins the record again (for a buffer reused from record to record):
    // the text is s, and the scale factor is gone with the text it applied to.
    Rec& restart(std::string_view s = {}) { text_.assign(s); scale_ = 0; return *this; }
    void reserve(std::size_t n) { text_.reserve(n); }
    Rec& a(std::string_view s) { text_.append(s); return *this; }
    Rec& a(std::string_view s, int w) { putA(text_, s, w); return *this; }
    Rec& i(std::int64_t v, int w) { putI(text_, v, w); return *this; }
    Rec& f(double v, int w, int d) { putF(text_, v, w, d); return *this; }
    Rec& e(double v, int w, int d) { putE(text_, v, w, d, scale_, 'E'); return *this; }
    Rec& d(double v, int w, int dd) { putE(text_, v, w, dd, scale_, 'D'); return *this; }
    Rec& es(double v, int w, int d) { putES(text_, v, w, d); return *this; }
    Rec& l(bool v, int w) { putL(text_, v, w); return *this; }
    Rec& x(int n) { putX(text_, n); return *this; }
    Rec& p1() { scale_ = 1; return *this; }
    const std::string& str() const { return text_; }
    operator std::string_view() const { return text_; }

private:
    std::string text_;
    int scale_ = 0;
};

} // namespace lf
