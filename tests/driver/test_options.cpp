/*
 * Checks how the command line is split into options and file names, without starting the program.
 * parseOptions edits the argument list of the RunEnvironment in place, leaving only the file
 * names, and returns the action, the option values and, for a wrong option, a message. Two tables
 * cover accepted and refused command lines, with a fresh environment for each row because parsing
 * changes it. The last test reads the usage text.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

TEST(Options, OptionsAreTakenOutAndFileNamesKeepTheirOrder) {
    struct Case {
        std::vector<std::string> args;
        OptionAction action;
        std::vector<std::string> names;
        bool batch, quiet;
        std::string report;
    };
    // Each row gives the arguments, the action, the names that must remain, then batch, quiet and
    // the report path. Apart from "-h", arguments with a single dash remain as names. Help and
    // version requests are actions too, and "--version" followed by "--help" gives Version.
    const std::vector<Case> cases = {
        {{"a.log", "p", "g"}, OptionAction::Run, {"a.log", "p", "g"}, false, false, ""},
        {{"--batch", "a.log", "--quiet", "p"}, OptionAction::Run, {"a.log", "p"}, true, true, ""},
        {{"a.log", "--report", "r.json", "p"}, OptionAction::Run, {"a.log", "p"}, false, false, "r.json"},
        {{"--report=r.json", "a.log"}, OptionAction::Run, {"a.log"}, false, false, "r.json"},
        {{"--report=--odd.json"}, OptionAction::Run, {}, false, false, "--odd.json"},   // the file name as given
        {{"--report", "-odd.json"}, OptionAction::Run, {}, false, false, "-odd.json"},
        // "-h" alone asks for the usage; after "--" it is a file name.
        {{"a.log", "-h"}, OptionAction::Help, {"a.log"}, false, false, ""},
        {{"--", "-h"}, OptionAction::Run, {"-h"}, false, false, ""},
        {{"-hh", "-help"}, OptionAction::Run, {"-hh", "-help"}, false, false, ""},
        // Nine file names, one for each unit that takes one.
        {{"1", "2", "3", "4", "--batch", "5", "6", "7", "8", "9"}, OptionAction::Run,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, true, false, ""},
        // "--" ends the options: what follows is a file name, whatever it begins with.
        {{"a.log", "--", "--batch", "-", "--"}, OptionAction::Run, {"a.log", "--batch", "-", "--"}, false, false, ""},
        {{"-x", "-"}, OptionAction::Run, {"-x", "-"}, false, false, ""},   // one dash is not an option
        {{"a.log", "--help"}, OptionAction::Help, {"a.log"}, false, false, ""},
        {{"--version", "--help"}, OptionAction::Version, {}, false, false, ""},
    };
    for (const Case& c : cases) {
        RunEnvironment env;
        env.args = c.args;
        const OptionResult r = parseOptions(env);
        // Taken from the table's copy, because env.args has lost its options by now.
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.action, c.action) << where;
        EXPECT_EQ(env.args, c.names) << where;
        EXPECT_EQ(r.options.batch, c.batch) << where;
        EXPECT_EQ(r.options.quiet, c.quiet) << where;
        EXPECT_EQ(r.options.reportPath, c.report) << where;
    }
}

TEST(Options, AWrongOptionIsOneLineThatNamesIt) {
    // The messages are compared whole and carry no line end. Options and the "--" separator do not
    // count as file names: nine names, "--quiet", "10" and "11" make 11 names, of which "10" is
    // the first too many.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"a.log", "--frobnicate", "p"}, "lithfill2023: unknown option \"--frobnicate\" (see --help)"},
        {{"--Batch"}, "lithfill2023: unknown option \"--Batch\" (see --help)"},
        {{"--batch", "--report"}, "lithfill2023: option --report needs a file name (see --help)"},
        {{"--report="}, "lithfill2023: option --report needs a file name (see --help)"},
        // An option is never taken as the report's name.
        {{"--report", "--batch", "a.log"},
         "lithfill2023: option --report needs a file name, not the option \"--batch\" (a name that begins with \"--\" "
         "is given as --report=NAME) (see --help)"},
        {{"--report", "--", "a.log"},
         "lithfill2023: option --report needs a file name, not the option \"--\" (a name that begins with \"--\" "
         "is given as --report=NAME) (see --help)"},
        // More file names than units that take them.
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "--quiet", "10", "11"},
         "lithfill2023: 11 file names given, but the program takes at most 9 (one for each unit); the first one too "
         "many is \"10\" (see --help)"},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "--", "--x"},
         "lithfill2023: 10 file names given, but the program takes at most 9 (one for each unit); the first one too "
         "many is \"--x\" (see --help)"},
    };
    for (const auto& [args, line] : cases) {
        RunEnvironment env;
        env.args = args;
        const OptionResult r = parseOptions(env);
        EXPECT_EQ(r.action, OptionAction::UsageError) << line;
        EXPECT_EQ(r.message, line);
    }
}

// The units must appear in the order in which file names are given on the command line, which
// starts with the log on unit 13 and is not numeric.
TEST(Options, HelpListsTheUnitsInArgumentOrderAndTheExitStatuses) {
    const std::string u = usageText();
    std::size_t at = 0;
    // One-digit units are padded with a second space, so "unit  1" cannot match inside "unit 13"
    // or "unit 11".
    for (const char* unit : {"unit 13", "unit  1", "unit  2", "unit  3", "unit  4", "unit  7", "unit 11", "unit 12",
                             "unit 14"}) {
        const auto p = u.find(unit, at);
        // An assertion that ends the test, since the position found is where the next search
        // starts.
        ASSERT_NE(p, std::string::npos) << unit;
        // Searching on from this match is what enforces the order: a unit listed too early is not
        // found.
        at = p;
    }
    // Options and exit statuses may stand anywhere in the text; only their presence is checked.
    for (const char* option : {"--help", "--version", "--report FILE", "--quiet", "--batch"})
        EXPECT_NE(u.find(option), std::string::npos) << option;
    for (const char* status : {"0 normal end", "1 stop", "2 run-time", "3 floating-point"})
        EXPECT_NE(u.find(status), std::string::npos) << status;
}

} // namespace
} // namespace lf
