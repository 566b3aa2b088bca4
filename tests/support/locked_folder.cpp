/*
 * Takes write permission from a folder, then finds out by trial whether a new file can still be
 * made, and turns to chattr only if it can. The destructor undoes the steps in reverse order.
 */
#include "support/locked_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/child_process.h"

namespace lf::test {
namespace {

// Whether a file can be made in the folder (and is removed again).
bool takesNewFiles(const std::string& folder) {
    const std::string probe = folder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool chattr(const char* change, const std::string& path) {
    sys::ChildRun run;
    run.program = "chattr";
    run.args = {"chattr", change, path};
    run.environment = sys::currentEnvironment();
    run.stdoutFile = run.stderrFile = "/dev/null";
    return sys::runChild(run).succeeded();
}

} // namespace

LockedFolder::LockedFolder(const std::string& folder) : folder_(folder) {
    ::chmod(folder.c_str(), 0555);
    if (takesNewFiles(folder)) immutable_ = chattr("+i", folder);
    // Tried again instead of relying on chattr's status: path is set only when a new file is
    // really refused.
    if (!takesNewFiles(folder)) path = folder;
}

LockedFolder::~LockedFolder() {
    // The flag must go first, because an immutable folder also refuses the chmod.
    if (immutable_) chattr("-i", folder_);
    ::chmod(folder_.c_str(), 0755);
}

} // namespace lf::test
