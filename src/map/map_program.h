#pragma once
#include <string>
#include <vector>

namespace lf::map {

// What lithfill-map takes from its surroundings.
struct MapEnvironment {
    std::vector<std::string> args;   // program name excluded
    std::string searchPath;          // PATH, where gmt and ghostscript are looked for
    std::string tempBase = "/tmp";   // where the private temporary folder is made ($TMPDIR)
    int outFd = 1, errFd = 2;
};

// The whole program: reads the grid, draws the map, writes the PNG. Returns the
// exit status (0, or that of the error reported on errFd).
int runMap(const MapEnvironment& env);

} // namespace lf::map
