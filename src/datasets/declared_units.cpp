#include "datasets/declared_units.h"

#include <udunits2.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <mutex>

#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "sys/float_bits.h"
#include "sys/held_traps.h"

namespace lf {
namespace {

// One lock for every call of the library, which keeps state of its own
// (its status, its unit system) without locks.
std::mutex& libraryLock() {
    static std::mutex m;
    return m;
}

// The library's unit system, read once from its XML database (the path in
// UDUNITS2_XML_PATH, else the one it was built with); null when it cannot be
// read. Its messages to standard error are silenced: the program says what
// matters in its own words. Called under the lock.
ut_system* unitSystem() {
    static ut_system* const system = [] {
        const sys::HeldTraps held;   // the database's numbers are read with strtod
        ut_set_error_message_handler(ut_ignore);
        return ut_read_xml(nullptr);
    }();
    return system;
}

struct UnitFree {
    void operator()(ut_unit* u) const { ut_free(u); }
};
using Unit = std::unique_ptr<ut_unit, UnitFree>;

struct ConverterFree {
    void operator()(cv_converter* c) const { cv_free(c); }
};

bool isUtf8(const std::string& s) {
    for (std::size_t k = 0; k < s.size();) {
        const auto c = static_cast<unsigned char>(s[k]);
        const std::size_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (more == 4 || s.size() - k <= more) return false;
        for (std::size_t q = 1; q <= more; ++q)
            if ((static_cast<unsigned char>(s[k + q]) & 0xC0) != 0x80) return false;
        k += more + 1;
    }
    return true;
}

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The units as the library is to read them. For ages, "a" is the annum of
// geology ("Ma", "ka", "Ga"), not the library's are (100 m2): an SI prefix
// followed by "a" is read as that prefix of years.
std::string forTheLibrary(const std::string& units, DatasetRole role) {
    std::string s = trimmed(units);
    if (role != DatasetRole::SeafloorAge || s.empty() || s.back() != 'a') return s;
    const std::string prefix = s.substr(0, s.size() - 1);
    for (const char* p : {"", "y", "z", "a", "f", "p", "n", "u", "\xC2\xB5", "m", "c", "d", "da", "h", "k", "M", "G",
                          "T", "P", "E", "Z", "Y"})
        if (prefix == p) return prefix + "yr";
    return s;
}

// The unit the library reads from text, or null with why in why.
Unit parsed(ut_system* system, const std::string& text, std::string& why) {
    if (text.find('\0') != std::string::npos) {
        why = "it holds a NUL character";
        return nullptr;
    }
    if (!isUtf8(text)) {
        why = "it is not UTF-8 text";
        return nullptr;
    }
    Unit u(ut_parse(system, text.c_str(), UT_UTF8));
    if (!u) {
        switch (ut_get_status()) {
        case UT_UNKNOWN: why = "UDUNITS-2 knows no unit of that name"; break;
        case UT_SYNTAX: why = "UDUNITS-2 cannot read it as a unit (a syntax error)"; break;
        default: why = "UDUNITS-2 cannot read it as a unit"; break;
        }
    }
    return u;
}

// The conversion from one unit to another as a scale and an offset, or
// false when the library gives none that is a plain change of scale.
bool scaleOf(ut_unit* from, ut_unit* to, double& scale, double& offset) {
    if (!ut_are_convertible(from, to)) return false;
    const std::unique_ptr<cv_converter, ConverterFree> c(ut_get_converter(from, to));
    if (!c) return false;
    const double at0 = sys::withTrapsHeld([&] { return cv_convert_double(c.get(), 0.0); });
    const double at1 = sys::withTrapsHeld([&] { return cv_convert_double(c.get(), 1.0); });
    if (!sys::isFinite(at0) || !sys::isFinite(at1)) return false;
    scale = sys::withTrapsHeld([&] { return at1 - at0; });
    offset = at0;
    // Every unit a dataset's role takes is a ratio scale: a unit measured from
    // an origin (a temperature in degC, a time since a date) is not one of them.
    return sys::isFinite(scale) && scale != 0.0 && offset == 0.0 && std::fabs(scale) <= 1e300 &&
           std::fabs(scale) >= 1e-300;
}

} // namespace

std::string normalUnits(const std::string& u) {
    std::string s;
    for (const char c : u) {
        if (c == ' ' || c == '*' || c == '^' || c == '.' || c == '(' || c == ')' || c == '_' || c == '\t') continue;
        s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return s;
}

DeclaredUnits readDeclaredUnits(const std::string& units, DatasetRole role, int unit, const std::string& file,
                                const std::string& attribute) {
    DeclaredUnits d;
    if (trimmed(units).empty()) return d;
    const DatasetInfo& info = datasetInfo(role);
    const bool mantle = role == DatasetRole::Mantle;
    // The spellings the role has always taken stand as they are (among them
    // "myr" and "ma", which the library reads as milli-years and milli-ares).
    const std::string normal = normalUnits(units);
    for (const ExpectedUnit* e : {&info.expected, &info.expectedTravelTime}) {
        if (e != &info.expected && !mantle) break;
        for (const std::string_view ok : e->spellings)
            if (normal == ok) {
                d.reading = DeclaredUnits::Reading::AsExpected;
                d.saysMantleKind = mantle;
                d.mantleKind = e == &info.expected ? MantleKind::BoundaryDepth : MantleKind::TravelTime;
                return d;
            }
    }

    const std::lock_guard<std::mutex> hold(libraryLock());
    const sys::HeldTraps held;   // the library converts numbers in the text with strtod
    ut_system* const system = unitSystem();
    if (!system) {
        d.reading = DeclaredUnits::Reading::Unreadable;
        d.whyUnreadable = "the UDUNITS-2 database of units cannot be read";
        return d;
    }
    std::string why;
    const Unit declared = parsed(system, forTheLibrary(units, role), why);
    if (!declared) {
        d.reading = DeclaredUnits::Reading::Unreadable;
        d.whyUnreadable = why;
        return d;
    }
    std::string expectedText = std::string(info.expected.declared);
    for (const ExpectedUnit* e : {&info.expected, &info.expectedTravelTime}) {
        if (e != &info.expected) {
            if (!mantle) break;
            expectedText = std::string(e->declared) + " or " + expectedText;
        }
        std::string ignored;
        const Unit expected = parsed(system, forTheLibrary(e->declared, role), ignored);
        double scale = 1.0, offset = 0.0;
        if (!expected || !scaleOf(declared.get(), expected.get(), scale, offset)) continue;
        d.saysMantleKind = mantle;
        d.mantleKind = e == &info.expected ? MantleKind::BoundaryDepth : MantleKind::TravelTime;
        if (ut_compare(declared.get(), expected.get()) == 0 || (scale == 1.0 && offset == 0.0)) {
            d.reading = DeclaredUnits::Reading::AsExpected;
            return d;
        }
        d.reading = DeclaredUnits::Reading::Converted;
        d.convertedTo = e->declared;
        d.scale = scale;
        d.offset = offset;
        return d;
    }
    throw IoError(unit, file,
                  attribute + " is " + quote(units) + ", a unit that cannot be converted to the " + expectedText +
                      " expected for " + info.name +
                      (mantle ? " (travel-time anomalies in s, or boundary depths in m)" : ""));
}

void convertOnUnpacking(const DeclaredUnits& d, Unpacking& u, int unit, const std::string& file) {
    if (d.reading != DeclaredUnits::Reading::Converted) return;
    // (raw * scale + offset) * k + c = raw * (scale * k) + (offset * k + c),
    // with the traps held: a product beyond the range of a double is an
    // infinity here, refused below, not a trapped fault.
    const double scale = sys::withTrapsHeld([&] { return u.scale * d.scale; });
    const double offset = sys::withTrapsHeld([&] { return u.offset * d.scale + d.offset; });
    if (!sys::isFinite(scale) || !sys::isFinite(offset) || !(std::fabs(scale) <= 1e300) ||
        !(std::fabs(scale) >= 1e-300) || !(std::fabs(offset) <= 1e300))
        throw IoError(unit, file,
                      "the conversion of the values to " + d.convertedTo +
                          " together with the scale_factor and add_offset gives a scale or offset too large or "
                          "too small to unpack values with");
    u.scale = scale;
    u.offset = offset;
    u.packed = true;
    // A converted float is rarely a float again: the values are held as double.
    if (u.type == ValueType::Float32) u.type = ValueType::Float64;
}

}  // namespace lf
