#pragma once
#include <map>
#include <mutex>
#include <string>

#include "common/units.h"

namespace lf::pymod {

// A file in memory (memfd): what the units write there stays readable, and
// "/proc/self/fd/N" names it for a unit connected by its name.
struct MemoryFile {
    int fd = -1;
    explicit MemoryFile(const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string path() const;
    std::string contents() const;
};

// The files of a call by unit, bound to the units directly (Units'
// unitFiles): connected, held and checked as the files the environment names.
using UnitFiles = std::map<int, std::string>;

// The units of one call from Python: every unit bound to its file, no keyboard (a batch run: no pause waits, a unit without a name is a
// run-time error), the console and the notes kept in memory files, nothing
// written to the interpreter's own streams.
struct QuietUnits {
    MemoryFile console{"lithfill-console"};
    MemoryFile notes{"lithfill-notes"};
    int noKeyboard = -1;
    Units io;

    explicit QuietUnits(UnitFiles files);
    ~QuietUnits();
    QuietUnits(const QuietUnits&) = delete;
    QuietUnits& operator=(const QuietUnits&) = delete;
};

// The program keeps one record of where a run is, for the process (the
// phase, the node, for the report of a fault). Calls from Python that take
// the run's steps hold this lock, so that calls on several Python threads at
// once (the interpreter's lock is released while they work) take turns
// instead of mixing their records.
std::unique_lock<std::mutex> holdRunRecord();

} // namespace lf::pymod
