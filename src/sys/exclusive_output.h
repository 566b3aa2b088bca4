#pragma once
#include <string>

namespace lf::sys {

// An output file written through, line by line, by one process at a time (the
// log, a FORT6 file): two runs that write one file at once would mix their
// lines in it. A regular file is opened without being truncated, an advisory
// lock (flock, exclusive) is taken on it without waiting, and only then is it
// emptied; another process that holds the lock leaves it in use, and the file
// is left untouched. The lock lasts while the descriptor is open and goes
// with the process, whatever ends it. A file system that takes no locks
// (ENOLCK, EOPNOTSUPP) is written without one. Devices, FIFOs, pipes and
// terminals are opened as they are, without a lock.
//
// Only processes that take the lock are kept out: this program's runs, and
// the Python module's writers of a log.
struct ExclusiveOutput {
    int fd = -1;
    bool inUse = false;   // another process holds the file's lock
    std::string why;      // what went wrong when fd is -1 (a sentence without the file's name)
};

// Opens path for writing (made when it is not taken, mode 0666 less the
// umask) as above.
ExclusiveOutput openExclusiveOutput(const std::string& path);

} // namespace lf::sys
