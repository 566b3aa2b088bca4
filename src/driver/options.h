#pragma once
#include <string>

#include "common/units.h"

namespace lf {

// What the options ask the program to do.
enum class OptionAction {
    Run,          // a run, with the options of OptionResult::options
    Help,         // write the usage and end
    Version,      // write the version and end
    UsageError,   // a wrong option: one line, status 2, nothing else happens
};

// How a run samples the datasets: each node at its position (the default), or
// over its part of the surface (--sample area).
enum class SampleMode { Point, Area };
const char* sampleModeName(SampleMode m);   // "point", "area"

// What the options set for a run.
struct RunOptions {
    bool batch = false;        // pauses do not wait; a unit without a name is a run-time error
    bool quiet = false;        // no notes and no summary on standard error
    std::string reportPath;    // when not empty: the run's facts as JSON, written at its end
    SampleMode sample = SampleMode::Point;   // --sample
};

struct OptionResult {
    OptionAction action = OptionAction::Run;
    std::string message;   // UsageError: the line to write
    RunOptions options;
};

// Takes the options out of env.args and returns them. An argument that
// begins with "--" is an option; "--" alone ends the options, and every
// argument after it is a file name. "-h" alone asks for the usage, as
// "--help" does (a log named "-h" is written "-- -h"). All other arguments
// stay in env.args, in their order, as the file names of the connection
// rule; more of them than the units that take file names is a usage error.
// The value of "--report" is the next argument, which must not begin with
// "--" (so that "--report --batch" is not taken as a name); "--report=NAME"
// takes any name. "--sample" takes "area" or "point", as the next argument or
// after "=".
OptionResult parseOptions(RunEnvironment& env);

// The text of --help and of --version, each ending with a line end.
std::string usageText();
std::string versionText();

} // namespace lf
