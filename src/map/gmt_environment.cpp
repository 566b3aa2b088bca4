/*
 * Builds the environment for gmt by copying the caller's entries except four, then appending those
 * four with values derived from the working folder.
 */
#include "map/gmt_environment.h"

#include <filesystem>

#include "sys/child_process.h"

namespace lf::map {

std::vector<std::string> gmtEnvironment(const std::string& workDir) {
    const std::string session = workDir.substr(workDir.find_last_of('/') + 1);
    std::filesystem::create_directories(workDir + "/gmt-user");
    std::vector<std::string> env;
    for (const std::string& s : sys::currentEnvironment()) {
        // Inherited values are dropped first, since a name listed twice would leave it open which
        // value gmt sees.
        if (s.rfind("GMT_SESSION_NAME=", 0) == 0 || s.rfind("GMT_TMPDIR=", 0) == 0 ||
            s.rfind("GMT_USERDIR=", 0) == 0 || s.rfind("PWD=", 0) == 0)
            continue;
        env.push_back(s);
    }
    env.push_back("GMT_SESSION_NAME=" + session);
    env.push_back("GMT_TMPDIR=" + workDir);
    env.push_back("GMT_USERDIR=" + workDir + "/gmt-user");
    env.push_back("PWD=" + workDir);
    return env;
}

} // namespace lf::map
