#include "sys/file_identity.h"

#include <sys/stat.h>

#include "sys/atomic_file.h"

namespace lf::sys {

FileIdentity identifyFile(const std::string& path) {
    FileIdentity id;
    id.resolved = followLinks(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.regular = S_ISREG(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if ((a.exists && !a.regular) || (b.exists && !b.regular)) return false;
    if (a.exists && b.exists && a.dev == b.dev && a.ino == b.ino) return true;
    // One name is one file whatever stands under it: a name noted before its
    // file was made meets the same name after, and a file the run has since
    // replaced by a new one (the report, by its placeholder) is still held by
    // its name.
    return a.resolved == b.resolved;
}

const NamedFile* clashOf(const RunFiles& files, const NamedFile& f) {
    for (const NamedFile& g : files.files) {
        if (g.id == f.id || (!g.output && !f.output)) continue;
        if ((f.mayBe != 0 && f.mayBe == g.id) || (g.mayBe != 0 && g.mayBe == f.id)) continue;
        // g as its name stands now: a file the run has made or replaced under
        // it since it was noted has a new inode, and the inode it had may since
        // have been freed and given to another file (a new temporary).
        if (sameFile(f.identity, identifyFile(g.identity.resolved))) return &g;
    }
    return nullptr;
}

void noteFile(RunFiles& files, NamedFile f) {
    for (NamedFile& g : files.files) {
        if (g.id == f.id) {
            g = std::move(f);
            return;
        }
    }
    files.files.push_back(std::move(f));
}

} // namespace lf::sys
