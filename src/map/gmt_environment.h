#pragma once
#include <string>
#include <vector>

namespace lf::map {

// The environment gmt is run with: the caller's, with gmt's session named
// after the working folder, its temporary folder the working folder, its user
// folder workDir/gmt-user (made here) and PWD the working folder, so that runs
// side by side never share a session or a user folder.
std::vector<std::string> gmtEnvironment(const std::string& workDir);

} // namespace lf::map
