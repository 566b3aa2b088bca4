#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sys/atomic_file.h"
#include "sys/file_identity.h"

namespace lf {

// What the run takes from its surroundings, read once at start-up. Tests build
// one by hand to run whole scenarios in-process.
struct RunEnvironment {
    std::vector<std::string> args;              // command-line arguments, program name excluded
    std::map<std::string, std::string> fortVars; // FORTn variables that are set, e.g. {"FORT13", "run.log"}
    // Files bound to units directly by a caller that has them as paths (the
    // Python module), e.g. {13, "run.log"}: each takes the place of the unit's
    // FORTn variable and is connected, held and checked as that would be.
    std::map<int, std::string> unitFiles;
    int inFd = 0;    // the keyboard (unit 5 unless FORT5 is set)
    int outFd = 1;   // the screen (unit 6 unless FORT6 is set); "the screen directly" is always this
    int errFd = 2;   // where run-time error reports go
};

// An input file bound to a unit. Text is read in blocks into buf; lines are
// handed out as views into it. The unread text is buf[pos, end); refill()
// moves it to the front and reads more. A plain struct, all of it public:
// readers read unit, path and selector to name what they read, and a reader
// that parses the text in place (the bulk reader) moves through it with the
// cursor functions below and adds the lines it passes to lineNumber. The
// buffer, its positions, eof and fd are changed only by the functions of
// this file.
struct InputUnit {
    int unit = 0;
    std::string path;
    int fd = -1;
    std::vector<char> buf;
    std::size_t pos = 0;        // start of the unread text
    std::size_t end = 0;        // end of the valid bytes in buf
    bool eof = false;           // no more bytes to read from fd
    std::size_t lastLine = 0;   // start of the line last handed out (for backspace)
    bool canBackspace = false;
    long lineNumber = 0;        // lines handed out so far, net of backspaces
    std::string selector;       // the part of the name after '?' (see inputUnitWithSelector)
};

// An output file bound to a unit. Each complete record goes to the operating
// system at once, so nothing written is lost at any kind of stop.
struct OutputUnit {
    int unit = 0;
    std::string path;        // the name the user gave
    int fd = -1;             // a unit written through (the log, unit 6)
    bool atomic = false;     // written through file and completed by commitOutput
    bool inMemory = false;   // the records are kept in kept, no file is written (keepRecordsInMemory)
    std::vector<std::string> kept;
    sys::AtomicFile file;
    std::string pending;     // records not yet handed to the temporary
};

// The console: the screen and the keyboard. Records written here follow the
// carriage control of their first character: a blank starts a new line, "+"
// returns to the start of the current line so that it is overwritten.
struct Console {
    int outFd = 1;
    int inFd = 0;
    bool lineOpen = false;   // text stands on the current line, not yet ended
    bool inputIsTerminal = false;
    std::string inBuf;       // keyboard bytes read ahead
    bool inEof = false;
};

// An output unit that may replace an existing regular file only when the file
// is empty or its first line is firstLine; any other file is left untouched
// and the connection fails with refusal as the report.
struct ReplaceOnly {
    std::string firstLine;
    std::string refusal;
};

// Every unit of a run and the rule that connects them to files.
struct Units {
    RunEnvironment env;
    // A batch run: the pauses do not wait for the keyboard, and a unit that
    // nothing names is a run-time error instead of a question.
    bool batch = false;
    std::size_t nextArg = 0;        // next command-line argument not yet used
    Console screen;                 // the screen and keyboard, whatever FORT5/FORT6 say
    std::unique_ptr<InputUnit> keyboardFile;   // unit 5 when FORT5 names a file
    std::unique_ptr<OutputUnit> unit6File;     // unit 6 when FORT6 names a file
    std::map<int, std::unique_ptr<InputUnit>> inputs;
    std::map<int, std::unique_ptr<OutputUnit>> outputs;
    std::vector<int> atomicUnits;   // output units written to a temporary and renamed at commit
    std::vector<int> memoryUnits;   // output units whose records are kept in memory
    // The last few records of unit 6 that carry text (progress lines aside),
    // oldest first, so that a stop can say what the program's message was.
    std::vector<std::string> recentConsole;
    std::map<int, ReplaceOnly> replaceOnly;   // output units that replace only files of their own kind
    // The files of the run held against each other (common/unit_files.h).
    sys::RunFiles runFiles;
    std::map<int, int> unitMayBe;                    // unit -> the unit whose file it may be
    std::map<int, std::string> otherOutputLabels;    // outputs that are no unit, by their (negative) id
};

void initUnits(Units& io, RunEnvironment env, bool batch = false);

// The name the surroundings give a unit before any command-line argument or
// question: the file bound to it in unitFiles, else its FORTn variable
// (trimmed); empty when neither names one.
std::string givenUnitName(const RunEnvironment& env, int unit);

// Binds a unit to a file by its path (the environment's unitFiles), before
// the unit is first used: it is then connected to that file by the
// connection rule, and held and checked as a file named by FORTn is.
void bindUnitFile(Units& io, int unit, std::string path);

// Writes one record to an output unit, connecting it on first use. Unit 6 is
// the console unless FORT6 names a file. Records go to files as they are, first
// character included, followed by a line end.
void writeRecord(Units& io, int unit, std::string_view record);

// Writes one record to the screen directly (never redirected by FORT6).
void writeScreen(Units& io, std::string_view record);

// Writes a prompt to the screen: a record whose line is left open, the cursor
// after it.
void writePrompt(Units& io, std::string_view record);

// Reads one line from the keyboard (unit 5). End of input is an IoError.
std::string readKeyboardLine(Units& io);

// The input unit, connected to its file on first use by the connection rule.
InputUnit& inputUnit(Units& io, int unit);

// The same for a file whose name may name a part of it after a '?', as in
// "grid.nc?elevation": when the name as given is not an existing file and
// holds a '?', the unit is connected to the shortest part before a '?' that
// is an existing file (so "grid.nc?a?b" names the variable "a?b", and
// "a?b.nc?z" the file "a?b.nc" unless a file "a" exists), or, when none is,
// to the part before the last '?'; the part after it is kept in the unit's
// selector.
InputUnit& inputUnitWithSelector(Units& io, int unit);

// An input file opened by its name as the given unit, outside the connection
// rule and any run's units (for a caller without a console, such as the map
// program); the caller closes it with closeInputFile. A file that cannot be
// opened, or a directory, is an IoError.
void openInputFile(InputUnit& u, int unit, std::string path);
void closeInputFile(InputUnit& u) noexcept;

// The file that a name with a selector stands for: the name itself when it
// names a file or holds no '?', else the shortest part before a '?' that names
// a file (so that a variable's name may hold '?' too), else the part before
// the last '?'. selector, when given, gets what follows that '?'.
std::string fileOfSelectedName(const std::string& name, std::string* selector = nullptr);

// Input lines. nextLine gives the next line without its line end (a CR before
// the LF is dropped too); false at end of file. backspace makes the line last
// given the next one again.
bool nextLine(InputUnit& u, std::string_view& line);
void backspace(InputUnit& u);
// Moves buf[pos, end) to the front and reads more bytes; false when nothing
// more could be read. Keeps the last line for backspace while it stands just
// before pos (a bulk reader that reads on past it drops it). Grows buf when it
// is full. Views handed out by nextLine are invalid after a refill.
bool refill(InputUnit& u);

// The cursor of a reader that parses the unit's text in place: it takes the
// unread text, marks how much of it it has read, and asks refill for more.
// Views of the text are invalid after refill, readInBlocksOf or readOnFrom.

// The unread text in the unit's buffer (empty before the first refill).
std::string_view unreadText(const InputUnit& u);
// The first n bytes of the unread text are read (n at most its size).
void markRead(InputUnit& u, std::size_t n);
// The line last handed out can no longer be stepped back to: a reader that
// moves on from line to line without handing lines out leaves none.
void forgetLastLine(InputUnit& u);
// Later refills read into a buffer of at least bytes.
void readInBlocksOf(InputUnit& u, std::size_t bytes);

// Where the unread text stands in the unit's file, for a reader that maps the
// rest of the file: false unless the file is a regular file whose end has not
// been read yet.
struct UnreadFile {
    int fd = -1;                 // open for reading; the unit's own, not to be closed
    std::uint64_t offset = 0;    // of the first unread byte
    std::uint64_t size = 0;      // of the whole file
};
bool unreadFile(const InputUnit& u, UnreadFile& f);
// The unit reads on from byte offset of its file; the unread text held in its
// buffer is dropped.
void readOnFrom(InputUnit& u, std::uint64_t offset);

// Output units that are written to a temporary file beside the target and
// renamed over it by commitOutput (sys/atomic_file.h), so that a failed write
// never destroys an earlier file of that name; a target that is not a regular
// file is written in place. When no temporary can be made the unit's first
// write is a run-time error and an earlier file stays untouched. Must be
// declared before the unit's first write.
void writeAtomically(Units& io, int unit);

// Declares the rule of ReplaceOnly for an output unit; before its first write.
void replaceOnlyFilesBeginningWith(Units& io, int unit, std::string firstLine, std::string refusal);
void commitOutput(Units& io, int unit);

// An output unit whose records are kept in memory, in the order written,
// instead of going to a file (nothing is named, connected or held for it);
// before its first write. takeKeptRecords hands them over, closeAll leaves them.
void keepRecordsInMemory(Units& io, int unit);
std::vector<std::string> takeKeptRecords(Units& io, int unit);

// The run-time error of an allocation that failed: named by the unit the run
// is reading or writing (common/run_context.h) and its file, else by what the
// run was doing.
struct IoError;
IoError outOfMemory(const Units& io);

// Ends the run's use of the units: closes every file and removes any
// uncommitted temporary. Leaves the console line ended.
void closeAll(Units& io) noexcept;

} // namespace lf
