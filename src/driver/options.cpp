/*
 * Parses the command line and builds the help and version texts. parseOptions separates options
 * from file names, leaves only the names in env.args and returns an action with the options or an
 * error line. The usage text draws its synopsis and unit list from the same table of file units,
 * so the order shown in both is the same.
 */
#include "driver/options.h"

#include <utility>
#include <string>
#include <vector>

#include "common/quoted_text.h"
#include "common/unit_numbers.h"
#include "datasets/dataset_table.h"
#include "driver/unit_order.h"
#include "driver/version.h"

namespace lf {

namespace {

OptionResult usageError(std::string line) { return {OptionAction::UsageError, "lithfill2023: " + line + " (see --help)", {}}; }

} // namespace

const char* sampleModeName(SampleMode m) { return m == SampleMode::Area ? "area" : "point"; }

// Reads the arguments from left to right. Help and version only record an action and parsing goes
// on, so the first of them wins, yet a usage error anywhere still overrides it: \"--help
// --version\" gives the help, \"--help --bogus\" an error. For the other options a later value
// replaces an earlier one.
OptionResult parseOptions(RunEnvironment& env) {
    OptionResult result;
    RunOptions& o = result.options;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < env.args.size(); ++i) {
        std::string& a = env.args[i];
        // This has its own test because the prefix check below looks for two dashes; after \"--\"
        // it is a file name like any other.
        if (!optionsEnded && a == "-h") {
            if (result.action == OptionAction::Run) result.action = OptionAction::Help;
            continue;
        }
        // rfind from position 0 can match only at the start, so this is a prefix test. Other
        // arguments with a single dash, and empty ones, count as file names and keep their place
        // in the order.
        if (optionsEnded || a.rfind("--", 0) != 0) {
            names.push_back(std::move(a));
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help") {
            if (result.action == OptionAction::Run) result.action = OptionAction::Help;
        } else if (a == "--version") {
            if (result.action == OptionAction::Run) result.action = OptionAction::Version;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--batch") {
            o.batch = true;
        } else if (a == "--report" || a.rfind("--report=", 0) == 0) {
            std::string path;
            if (a == "--report") {
                if (i + 1 == env.args.size()) return usageError("option --report needs a file name");
                // Without this check, \"--report --quiet\" would write the report to a file called
                // --quiet and silently lose the option.
                if (env.args[i + 1].rfind("--", 0) == 0)
                    return usageError("option --report needs a file name, not the option " + quote(env.args[i + 1]) +
                                      " (a name that begins with \"--\" is given as --report=NAME)");
                // Advancing i consumes the value, so the loop does not take it for a file name as
                // well.
                path = env.args[++i];
            } else {
                // \"--report=\" is 9 characters long, and so is \"--sample=\" below.
                path = a.substr(9);
            }
            // Catches both \"--report=\" with nothing after it and a separate empty argument.
            if (path.empty()) return usageError("option --report needs a file name");
            o.reportPath = std::move(path);
        } else if (a == "--sample" || a.rfind("--sample=", 0) == 0) {
            std::string how;
            if (a == "--sample") {
                if (i + 1 == env.args.size()) return usageError("option --sample needs \"area\" or \"point\"");
                // No check for a leading \"--\" is needed here: an option taken as the value is
                // neither word and is refused below, quoted in the message.
                how = env.args[++i];
            } else {
                how = a.substr(9);
            }
            if (how == "area") o.sample = SampleMode::Area;
            else if (how == "point") o.sample = SampleMode::Point;
            else return usageError("option --sample takes \"area\" or \"point\", not " + quote(how));
        } else {
            return usageError("unknown option " + quote(a));
        }
    }
    // Names are counted after the loop, so options between them do not matter; the index
    // fileUnitCount is that of the first name too many.
    if (names.size() > static_cast<std::size_t>(unit::fileUnitCount))
        return usageError(std::to_string(names.size()) + " file names given, but the program takes at most " +
                          std::to_string(unit::fileUnitCount) + " (one for each unit); the first one too many is " +
                          quote(names[static_cast<std::size_t>(unit::fileUnitCount)]));
    // From here on the arguments hold file names only, in the order given.
    env.args = std::move(names);
    return result;
}

namespace {

// One line of the units in the usage text: "  unit NN  what".
std::string unitLine(int number, std::string_view what) {
    std::string n = std::to_string(number);
    // Pads to two places, so 7 becomes \" 7\" and the descriptions line up.
    if (n.size() < 2) n.insert(0, 2 - n.size(), ' ');
    return "  unit " + n + "  " + std::string(what) + "\n";
}

// The lines of the file units, from the unit-order table: a line that goes
// on is indented under the first.
std::string unitLines() {
    std::string s;
    for (const FileUnitInfo& u : fileUnitsInOrderOfUse()) {
        s += unitLine(u.unit, u.usage.front());
        // The 11 spaces match the width before the description in unitLine: 7 for \"  unit \", 2
        // for the number and 2 for the gap. A change there must be made here too.
        for (std::size_t i = 1; i < u.usage.size(); ++i) s += std::string(11, ' ') + std::string(u.usage[i]) + "\n";
    }
    return s;
}

// The synopsis: the program, its options and one argument for each file
// unit in order, wrapped before an argument that would take a line past 92
// characters, under the first argument.
std::string synopsis() {
    const std::string lead = "Usage: lithfill2023 ";
    std::string s = lead + "[options]";
    std::size_t lineStart = 0;
    for (const FileUnitInfo& u : fileUnitsInOrderOfUse()) {
        const std::string arg = "[" + std::string(u.argument) + "]";
        // The 1 is the space before the argument. On a line of 80 characters an argument of 11
        // still fits, making 92, while one of 12 moves to the next line.
        if (s.size() - lineStart + 1 + arg.size() > 92) {
            s += "\n";
            // Taken after the line break, so the break itself is not counted in the new line's
            // width.
            lineStart = s.size();
            s += std::string(lead.size(), ' ') + arg;
        } else {
            s += " " + arg;
        }
    }
    return s + "\n";
}

} // namespace

// Only the synopsis and unit lines follow the table. The option list and exit statuses are fixed
// text, so a change to parseOptions has to be repeated here by hand.
std::string usageText() {
    return synopsis() +
           "\n"
           "Fills a finite-element grid (.feg) of the lithosphere with elevation, heat-flow, crustal and\n"
           "mantle-lithosphere thickness, chemical density anomaly and cooling curvature at every node.\n"
           "\n"
           "The file names are taken in this order, one for each unit that is not named by its FORTn\n"
           "environment variable; a unit left without a name is asked for on the console:\n" +
           unitLines() +
           "\n"
           "Options (arguments that begin with \"--\"; \"--\" alone ends them, and what follows are\n"
           "file names even when they begin with \"--\"):\n"
           "  --help, -h     this text\n"
           "  --version      the program's version\n"
           "  --report FILE  the run's facts as JSON in FILE, written also when the run stops early\n"
           "  --quiet        no dataset notes and no summary on standard error (checks stay)\n"
           "  --sample HOW   how each node takes the datasets' values: \"point\" (the default) at its\n"
           "                 position, bilinear in the cell there; \"area\" the mean (weighted by the\n"
           "                 cosine of latitude) of the values in its own part of the grid (its\n"
           "                 median-dual cell), for datasets finer than the grid; a node whose part\n"
           "                 holds no value of a dataset takes its point sample\n"
           "  --batch        the pauses do not wait for Enter, and a unit without a file name is a\n"
           "                 run-time input error instead of a question\n"
           "\n"
           "Exit status: 0 normal end; 1 stop on a defect of the input (the message is on the\n"
           "console); 2 run-time input or output error, or a wrong option; 3 floating-point fault.\n";
}

std::string versionText() {
    return "lithfill2023 " + std::string(releaseNumber) + " (" + std::string(programVersion) + ")\n";
}

} // namespace lf
