#pragma once
// A folder that takes no new file, for the tests of outputs that must not be
// written where no temporary can be made beside them.
#include <string>

namespace lf::test {

// Locks the folder against new files: by its mode, or, for a process that
// makes files whatever the mode (root), by making it immutable with chattr.
// path is empty when neither can be had here. The folder takes files again
// at the end.
struct LockedFolder {
    std::string path;
    explicit LockedFolder(const std::string& folder);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
private:
    std::string folder_;
    bool immutable_ = false;
};

} // namespace lf::test
