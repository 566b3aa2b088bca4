#pragma once
// No output of a run may be one of its inputs or another of its outputs: a
// name given in the wrong place must never destroy a file. Files are held
// against each other by sys/file_identity.h (device and inode for a file that
// exists, the name with its links followed otherwise). The names known before
// the run begins are held against each other before anything is written; a
// name that comes later, by a question at the console, is held against all
// earlier ones as it comes. A clash is a run-time error (IoError) that names
// both units and the file.
#include <string>
#include <vector>

#include "common/units.h"

namespace lf {

// A unit as the run uses it: the order of a list of these is the order of
// first use, which is the order in which the units take the command-line
// arguments.
struct UnitUse {
    int unit = 0;
    bool output = false;
    bool withSelector = false;   // its name may name a part of the file after a '?'
    int mayBe = 0;               // a unit whose file it may be nevertheless (a new grid over its input grid)
};

// An output that is not a unit (the report): its id is negative, its label
// names it in messages ("the report (--report)").
struct OtherOutput {
    int id = -1;
    std::string label;
    std::string path;
};

// Declares how the run uses its units and its other outputs, and holds every
// name known now against the others: for the units in order, the name that
// the connection rule will give each (FORTn, else the next argument; a blank
// argument or none leaves the name to a question), and the files of FORT5 and
// FORT6. Throws IoError at the first clash; nothing has been opened then.
void holdRunFiles(Units& io, const std::vector<UnitUse>& order, const std::vector<OtherOutput>& others);

// Holds an output that is no unit, made after the run's files were first held
// (a temporary of the run), against every other file of the run, and notes it;
// throws IoError at a clash.
void holdOtherOutput(Units& io, const OtherOutput& o);

// Holds the file of a unit as it is connected against every other file of the
// run, and notes it. Called by the units when they connect; throws IoError at
// a clash, before the file is opened.
void holdUnitFile(Units& io, int unit, bool output, const std::string& path);

} // namespace lf
