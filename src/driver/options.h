#pragma once
#include <string>

#include "common/units.h"

namespace lf {

// What the options ask the program to do.
enum class OptionAction {
    Run,          // a run, with the options set in the environment
    Help,         // write the usage and end
    Version,      // write the version and end
    UsageError,   // a wrong option: one line, status 2, nothing else happens
};

struct OptionResult {
    OptionAction action = OptionAction::Run;
    std::string message;   // UsageError: the line to write
};

// Takes the options out of env.args and sets them in env. An argument that
// begins with "--" is an option; "--" alone ends the options, and every
// argument after it is a file name. All other arguments stay in env.args, in
// their order, as the file names of the connection rule.
OptionResult parseOptions(RunEnvironment& env);

// The text of --help and of --version, each ending with a line end.
std::string usageText();
std::string versionText();

} // namespace lf
