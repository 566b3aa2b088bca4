#include "driver/report_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lf {
namespace {

using json = nlohmann::ordered_json;
using namespace std::string_literals;

// The report as a reader takes it back: every string that has an entry in
// rawBytes gets its exact bytes from the hex, and rawBytes goes.
json recovered(json report) {
    for (const auto& [pointer, hex] : report.at("rawBytes").items()) {
        std::string bytes;
        const std::string h = hex.get<std::string>();
        for (std::size_t i = 0; i + 1 < h.size(); i += 2)
            bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
        report.at(json::json_pointer(pointer)) = bytes;
    }
    report.erase("rawBytes");
    return report;
}

TEST(ReportBytes, AStringThatIsNotUtf8IsShownReadablyAndComesBackExactlyThroughTheJsonText) {
    json j;
    j["program"] = "lithfill2023";
    j["log"] = "/tmp/run\xff\n.log";                       // a stray byte and a line end
    j["newGrid"] = "/tmp/\xc3\xa9t\xc3\xa9.feg";             // valid UTF-8: as it is
    j["backslash"] = "a\\xff";                              // looks like an escape, but is valid text
    j["datasets"] = json::array({json{{"path", "d\xe9.grd"}, {"units", "m\0\x80"s}}, json{{"path", "ok.grd"}}});
    j["stopped"] = {{"console", {" ok", " bad \xc0\xaf", " cut \xe6\x97"}}};
    j["a/b~c"] = "\xed\xa0\x80";                            // a member name that needs the pointer's escapes
    const json original = j;

    keepBytesRecoverable(j);
    const std::string text = j.dump(2);   // strict: every string is UTF-8 now
    const json back = json::parse(text);

    EXPECT_EQ(back["log"], "/tmp/run\\xff\n.log");
    EXPECT_EQ(back["newGrid"], original["newGrid"]);
    EXPECT_EQ(back["backslash"], "a\\xff");
    EXPECT_EQ(back["datasets"][0]["path"], "d\\xe9.grd");
    EXPECT_EQ(back["datasets"][0]["units"], "m\0\\x80"s);
    EXPECT_EQ(back["stopped"]["console"][1], " bad \\xc0\\xaf");
    EXPECT_EQ(back["rawBytes"],
              json::parse(R"({"/log": "2f746d702f72756eff0a2e6c6f67", "/datasets/0/path": "64e92e677264",
                              "/datasets/0/units": "6d0080", "/stopped/console/1": "2062616420c0af",
                              "/stopped/console/2": "2063757420e697", "/a~1b~0c": "eda080"})"));
    EXPECT_EQ(back.rbegin().key(), "rawBytes");
    EXPECT_EQ(recovered(back), original);
}

// The program's test of UTF-8 and the JSON library's must agree: a string
// left as it is must pass the library's strict dump, and one that is changed
// must be one the library refuses.
TEST(ReportBytes, WhatIsLeftAsItIsTheJsonLibraryTakesAndWhatIsChangedItRefuses) {
    static const std::string pool = "a\xc2\xc3\xdf\xe0\xe2\xed\xef\xf0\xf4\xf5\x80\x8f\x90\x9f\xa0\xbf\xc0\xff";
    std::mt19937 gen(13);
    std::uniform_int_distribution<std::size_t> length(0, 8), pick(0, pool.size() - 1);
    for (int n = 0; n < 20000; ++n) {
        std::string s(length(gen), ' ');
        for (char& c : s) c = pool[pick(gen)];
        json j = {{"s", s}};
        bool libraryTakesIt = true;
        try {
            (void)j.dump();
        } catch (const json::type_error&) {
            libraryTakesIt = false;
        }
        keepBytesRecoverable(j);
        ASSERT_EQ(j["rawBytes"].empty(), libraryTakesIt) << json(std::vector<std::uint8_t>(s.begin(), s.end())).dump();
        ASSERT_EQ(recovered(json::parse(j.dump()))["s"], s);
    }
}

TEST(ReportBytes, AReportOfUtf8StringsIsUnchangedButForAnEmptyRawBytes) {
    json j = {{"log", "run.log"}, {"title", "Z\xc3\xbcrich \xf0\x9f\x8c\x8d"}, {"n", 3}, {"list", {"a", nullptr}}};
    const json original = j;
    keepBytesRecoverable(j);
    EXPECT_EQ(j["rawBytes"], json::object());
    j.erase("rawBytes");
    EXPECT_EQ(j, original);
}

} // namespace
} // namespace lf
