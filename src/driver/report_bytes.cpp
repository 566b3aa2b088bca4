/*
 * Walks the whole JSON report and rewrites each string value that is not valid UTF-8 into a
 * readable form, while its exact bytes go as hex into a separate object. That object joins the
 * report only after the walk, so it is never walked itself. Member names are left as they are.
 */
#include "driver/report_bytes.h"

#include <string>
#include <string_view>

#include "common/quoted_text.h"

namespace lf {
namespace {

using json = nlohmann::ordered_json;

constexpr char hexDigits[] = "0123456789abcdef";

// A member name or an index as one reference token of a JSON Pointer.
std::string pointerToken(std::string_view name) {
    // One pass over the characters, so the "~" of a new "~1" is not escaped again: "a/b~c" gives
    // "a~1b~0c".
    std::string t;
    for (const char c : name) {
        if (c == '~') t += "~0";
        else if (c == '/') t += "~1";
        else t += c;
    }
    return t;
}

// The string with each byte that is not part of valid UTF-8 shown as \xNN.
std::string readableForm(std::string_view s) {
    std::string shown;
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = utf8SequenceAt(s, i); n > 0) {
            shown.append(s.substr(i, n));
            i += n;
            continue;
        }
        // Only one byte is used up before the next try, so valid text right after it is kept. Byte
        // 0xE9 gives \xe9; the unsigned cast keeps the table index from going negative.
        const auto b = static_cast<unsigned char>(s[i++]);
        shown += "\\x";
        shown += hexDigits[b >> 4];
        shown += hexDigits[b & 0x0F];
    }
    return shown;
}

std::string hexOf(std::string_view s) {
    std::string h;
    h.reserve(2 * s.size());
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        h += hexDigits[b >> 4];
        h += hexDigits[b & 0x0F];
    }
    return h;
}

void keepStrings(json& value, const std::string& pointer, json& raw) {
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (isValidUtf8(s)) return;
        // The hex is taken first, because s refers to the string that the next line overwrites.
        raw[pointer] = hexOf(s);
        value = readableForm(s);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) keepStrings(value[i], pointer + "/" + std::to_string(i), raw);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            keepStrings(it.value(), pointer + "/" + pointerToken(it.key()), raw);
    }
}

} // namespace

void keepBytesRecoverable(json& report) {
    json raw = json::object();
    keepStrings(report, "", raw);
    report["rawBytes"] = std::move(raw);
}

} // namespace lf
