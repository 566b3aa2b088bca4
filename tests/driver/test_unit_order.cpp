#include "driver/unit_order.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"

namespace lf {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> allMatches(const std::string& text, const std::regex& re) {
    std::vector<std::string> v;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back((*it)[1].str());
    return v;
}

// The part of text from the first line that begins with from to the next
// line that begins with to.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    const auto a = text.find("\n" + from);
    if (a == std::string::npos) return {};
    const auto b = text.find("\n" + to, a + 1 + from.size());
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

std::vector<std::string> tableArguments() {
    std::vector<std::string> v = {"options"};
    for (const FileUnitInfo& u : fileUnitsInOrderOfUse()) v.emplace_back(u.argument);
    return v;
}
std::vector<std::string> tableUnits() {
    std::vector<std::string> v;
    for (const FileUnitInfo& u : fileUnitsInOrderOfUse()) v.push_back(std::to_string(u.unit));
    return v;
}

// The usage text (what --help prints) gives the arguments and the units in
// the table's order, each unit with the table's words.
TEST(UnitOrder, TheUsageTextFollowsTheTable) {
    const std::string help = usageText();
    const std::string head = help.substr(0, help.find("\n\n"));
    EXPECT_EQ(allMatches(head, std::regex(R"(\[([a-z-]+)\])")), tableArguments()) << head;
    EXPECT_EQ(allMatches(help, std::regex(R"(\n  unit +(\d+)  )")), tableUnits()) << help;
    for (const FileUnitInfo& u : fileUnitsInOrderOfUse()) {
        std::string lines;
        for (std::size_t i = 0; i < u.usage.size(); ++i)
            lines += (i == 0 ? "  unit " + std::string(u.unit < 10 ? " " : "") + std::to_string(u.unit) + "  "
                             : std::string(11, ' ')) +
                     std::string(u.usage[i]) + "\n";
        EXPECT_NE(help.find(lines), std::string::npos) << lines;
    }
}

// The man page's synopsis and its list of units follow the table too.
TEST(UnitOrder, TheManPageFollowsTheTable) {
    const std::string man = fileText(std::string(LF_SOURCE_DIR) + "/man/lithfill2023.1");
    ASSERT_FALSE(man.empty());
    const std::string synopsis = section(man, ".SH SYNOPSIS", ".SH ");
    EXPECT_EQ(allMatches(synopsis, std::regex(R"(\[\\fI([a-z-]+)\\fR\])")), tableArguments()) << synopsis;
    const std::string units = section(man, ".SH UNITS", ".PP");
    EXPECT_EQ(allMatches(units, std::regex(R"(\n\.TP\n\.B (\d+)\n)")), tableUnits()) << units;
}

} // namespace
} // namespace lf
