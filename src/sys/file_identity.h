#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace lf::sys {

// Which file a name stands for, so that two names can be told to be one file:
// a file that exists by its device and inode (links, hard links and other
// spellings of the name all give the same), and any name by where it leads
// (its links followed, made absolute), which is all there is to go by for a
// file not yet made.
struct FileIdentity {
    bool exists = false;
    bool regular = false;   // an existing regular file
    dev_t dev = 0;
    ino_t ino = 0;
    std::string resolved;
};

FileIdentity identifyFile(const std::string& path);

// Whether two names are one file that writing one of them would destroy: the
// same inode, or the same name once its links are followed (a file replaced
// whole by a rename gets a new inode under the same name). Only regular files
// and names not yet taken count: devices, FIFOs and pipes (two outputs on
// /dev/null, say) are never taken to be one file.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// The rule for a program's files: no output may be an input or another
// output. Each file of a run is noted with an id (a unit number, or any
// number the caller chooses for a file that is not a unit), whether it is
// written, and the id of one file it may be nevertheless (0: none), as when a
// new grid is written over the grid it was read from.
struct NamedFile {
    int id = 0;
    bool output = false;
    std::string path;          // as the user gave it
    FileIdentity identity;
    int mayBe = 0;
};

struct RunFiles {
    std::vector<NamedFile> files;
};

// The first file noted in files that f may not share its file with; nullptr
// when there is none. A file is never held against its own id. Each noted file
// is taken by its name as it stands now (its links followed when it was
// noted), so that an output the run has made or replaced since it was noted
// is still found, and an inode freed since is not held against a new file.
const NamedFile* clashOf(const RunFiles& files, const NamedFile& f);

// Notes f, replacing any earlier note of its id.
void noteFile(RunFiles& files, NamedFile f);

} // namespace lf::sys
