/*
 * Connects unit numbers to files, memory or the console on first use and moves lines through them.
 * Output passes from writeRecord to the screen or to fileRecord, which keeps, collects or writes
 * the record; input passes from inputUnit through nextLine and refill, which share one buffer per
 * unit. The state of a run lives in Units: initUnits resets it, the calls that bind or configure a
 * unit must follow that and precede the unit's first use, commitOutput makes an atomic output
 * final, and closeAll ends the run and discards what was not committed.
 */
#include "common/units.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/run_context.h"
#include "common/unit_files.h"
#include "common/unit_numbers.h"
#include "common/run_errors.h"
#include "sys/exclusive_output.h"
#include "sys/write_all.h"

namespace lf {
namespace {

using sys::writeAll;

constexpr std::size_t blockSize = 1u << 20;
// How far the unread text may lie beyond the start of the last line before refill stops keeping
// that line for backspace.
constexpr std::size_t maxBackspaceLine = 1u << 16;
// No file of the program holds a longer line: a file without line ends (a
// device such as /dev/zero, a binary file) ends here instead of growing the
// buffer until memory runs out.
constexpr std::size_t maxRecordLine = 1u << 20;

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::string errnoText() { return std::strerror(errno); }

// The name of the environment variable that names a unit's file: FORTn.
std::string fortVariable(int unit) { return "FORT" + std::to_string(unit); }

void consoleWrite(Console& c, std::string_view text) {
    if (!writeAll(c.outFd, text))
        throw IoError(unit::consoleMessages, "standard output", "cannot write to the screen: " + errnoText());
}

// A record on the screen: its first character is the carriage control.
void consoleRecord(Console& c, std::string_view record) {
    // The line end goes before a record, not after it, so the cursor stays behind the text and a
    // prompt needs no special case. After " A", the record " B" sends a line end and B, while "+B"
    // sends a carriage return and B, which overwrites the A.
    std::string out;
    out.reserve(record.size() + 1);
    const char cc = record.empty() ? ' ' : record.front();
    if (cc == '+') {
        out.push_back('\r');
    } else if (c.lineOpen) {
        out.push_back('\n');
    }
    if (!record.empty()) out.append(record.substr(1));
    consoleWrite(c, out);
    c.lineOpen = true;
}

// A line of the screen without carriage control (the connection questions).
void consoleText(Console& c, std::string_view text, bool endLine) {
    std::string out;
    if (c.lineOpen) out.push_back('\n');
    out.append(text);
    if (endLine) out.push_back('\n');
    consoleWrite(c, out);
    // Tells the next record whether it must end this line first.
    c.lineOpen = !endLine;
}

// Reads one line typed at the keyboard, without its line end. False at end of input.
bool keyboardLine(Units& io, std::string& line) {
    // Once readKeyboardLine has opened a keyboard file, lines come from there and the console
    // descriptor is not read.
    if (io.keyboardFile) {
        std::string_view v;
        if (!nextLine(*io.keyboardFile, v)) return false;
        line.assign(v);
        return true;
    }
    Console& c = io.screen;
    for (;;) {
        const auto nl = c.inBuf.find('\n');
        if (nl != std::string::npos) {
            // One read can bring several lines, as from a pipe; the rest stays in inBuf for the
            // next call.
            line = c.inBuf.substr(0, nl);
            c.inBuf.erase(0, nl + 1);
            break;
        }
        // A last line without a line end is still handed over; the call after it reports the end.
        if (c.inEof) {
            if (c.inBuf.empty()) return false;
            line = std::move(c.inBuf);
            c.inBuf.clear();
            break;
        }
        char block[4096];
        const ssize_t k = ::read(c.inFd, block, sizeof block);
        if (k < 0) {
            if (errno == EINTR) continue;
            // A read error counts as the end of input, so text already received is not lost.
            c.inEof = true;
            continue;
        }
        if (k == 0) c.inEof = true;
        c.inBuf.append(block, static_cast<std::size_t>(k));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // On a terminal the typed line end has moved the cursor to a new line.
    if (c.inputIsTerminal) c.lineOpen = false;
    return true;
}

// The connection rule: FORTn, else the next command-line argument not yet used,
// else the question on the console.
std::string connectName(Units& io, int unit) {
    if (std::string name = givenUnitName(io.env, unit); !name.empty()) return name;
    // A blank argument uses up its place and leads to the question, so later units keep theirs:
    // with arguments a, blank, c the second unit is asked for and the third gets c.
    if (io.nextArg < io.env.args.size()) {
        std::string name = trim(io.env.args[io.nextArg++]);
        if (!name.empty()) return name;
    }
    // A batch run asks nothing: the unit without a name ends the run.
    if (io.batch)
        throw UnnamedUnit(unit, "", "no file named for the unit (neither " + fortVariable(unit) +
                                    " nor a command-line argument), and a batch run asks no questions");
    // A blank answer repeats the question; the end of input must throw, or the loop would never
    // finish.
    for (;;) {
        consoleText(io.screen, "File name missing or blank - please enter file name", true);
        consoleText(io.screen, "UNIT " + std::to_string(unit) + "? ", false);
        std::string typed;
        if (!keyboardLine(io, typed))
            throw IoError(unit, "", "end of input at the keyboard while asking for the file name of the unit");
        std::string name = trim(typed);
        if (!name.empty()) return name;
    }
}

// The rule of ReplaceOnly: an existing regular file that is not empty must
// begin with the line given, or it is left as it is and the run ends here.
// Anything that is not a regular file (a device, a pipe) is not looked at.
void checkReplaceable(const Units& io, int unit, const std::string& path) {
    const auto rule = io.replaceOnly.find(unit);
    if (rule == io.replaceOnly.end()) return;
    struct stat st {};
    // A file that is missing or empty has nothing to lose and passes.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    const std::string& want = rule->second.firstLine;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw IoError(unit, path, "cannot read the file to see what it is (" + errnoText() + "); " +
                                      rule->second.refusal);
    // The first line, or as much of it as can match (the line end included).
    std::string head(want.size() + 2, '\0');
    std::size_t got = 0;
    // A read may return less than asked for, so it is repeated until head is full, the file ends
    // or an error stops it. What has come by then is compared.
    while (got < head.size()) {
        const ssize_t k = ::read(fd, head.data() + got, head.size() - got);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    ::close(fd);
    head.resize(got);
    std::string_view line(head);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line != want) throw IoError(unit, path, rule->second.refusal);
}

// A unit written through (the log, a FORT6 file) is written by one run at a
// time: two runs on one log would mix their lines in it.
int openWrittenThrough(int unit, const std::string& path) {
    // A file in use is told apart from one that cannot be opened, so that the message can say that
    // another run holds it.
    const sys::ExclusiveOutput out = sys::openExclusiveOutput(path);
    if (out.inUse)
        throw IoError(unit, path, "the file is in use: another run is writing it (" + out.why +
                                      "), and two runs may not write one file at once; the file is left untouched");
    if (out.fd < 0) throw IoError(unit, path, out.why);
    return out.fd;
}

// Both checks come before anything is opened, so a refused file is left as it was. The unit enters
// io.outputs last: if opening throws, no half-connected unit stays behind.
OutputUnit& openOutput(Units& io, int unit, std::string name) {
    holdUnitFile(io, unit, true, name);
    checkReplaceable(io, unit, name);
    auto u = std::make_unique<OutputUnit>();
    u->unit = unit;
    u->path = std::move(name);
    // Read once, here: writeAtomically has no effect on a unit that is already connected.
    u->atomic = std::find(io.atomicUnits.begin(), io.atomicUnits.end(), unit) != io.atomicUnits.end();
    if (u->atomic) {
        // Written beside the target and renamed over it at commit; a target
        // that is not a regular file is written in place. An existing file is
        // never truncated: without a temporary the unit is not written at all.
        std::string why;
        if (!sys::openAtomic(u->file, u->path, why))
            throw IoError(unit, u->path,
                          "the file cannot be written without risk to an earlier file of that name: " + why +
                              "; any earlier file is left untouched");
    } else {
        u->fd = openWrittenThrough(unit, u->path);
    }
    noteUnitFile(unit, u->path.c_str());
    // The reference stays good after the move, because the unit itself lives on the heap and only
    // its pointer changes hands.
    auto& ref = *u;
    io.outputs[unit] = std::move(u);
    return ref;
}

// Output that goes to a temporary is collected in blocks: a failure discards
// the temporary whole, so nothing is lost by holding its lines back.
constexpr std::size_t temporaryBlock = 1u << 16;

// Pending text is cleared only after it has been written. commitOutput must call this, since the
// last lines seldom fill a block.
void flushPending(OutputUnit& u) {
    if (u.pending.empty()) return;
    std::string why;
    if (!sys::writeAtomic(u.file, u.pending, why)) throw IoError(u.unit, u.path, why);
    u.pending.clear();
}

// Hands one line to the unit's file at once.
bool writeThrough(OutputUnit& u, std::string_view line, std::string& why) {
    // An atomic unit comes here when its target is written in place; its descriptor belongs to
    // u.file, not to u.fd.
    if (u.atomic) return sys::writeAtomic(u.file, line, why);
    if (writeAll(u.fd, line)) return true;
    why = "cannot write to the file: " + errnoText();
    return false;
}

// A record takes one of three ways: kept as a string for takeKeptRecords, collected for a
// temporary, or written at once. The record goes out whole, with no carriage control taken off.
void fileRecord(OutputUnit& u, std::string_view record) {
    if (u.inMemory) {
        u.kept.emplace_back(record);
        return;
    }
    if (u.atomic && !u.file.inPlace) {
        u.pending.append(record);
        u.pending.push_back('\n');
        if (u.pending.size() >= temporaryBlock) flushPending(u);
        return;
    }
    // Everything else is written through: each record reaches the system at once.
    std::string why;
    // Record and line end are handed over together, for short records without allocating memory. A
    // record of 255 bytes just fits with its line end; one of 256 takes the longer way below.
    char small[256];
    if (record.size() < sizeof small) {
        record.copy(small, record.size());
        small[record.size()] = '\n';
        if (!writeThrough(u, std::string_view(small, record.size() + 1), why)) throw IoError(u.unit, u.path, why);
        return;
    }
    std::string line(record);
    line.push_back('\n');
    if (!writeThrough(u, line, why)) throw IoError(u.unit, u.path, why);
}

} // namespace

// Bindings, memory units, atomic units, replace rules and held files are all cleared here, so
// bindUnitFile, holdRunFiles and the like must be called afterwards.
void initUnits(Units& io, RunEnvironment env, bool batch) {
    io.env = std::move(env);
    io.batch = batch;
    io.nextArg = 0;
    io.screen = Console{};
    io.screen.outFd = io.env.outFd;
    io.screen.inFd = io.env.inFd;
    io.screen.inputIsTerminal = ::isatty(io.env.inFd) == 1;
    io.keyboardFile.reset();
    io.unit6File.reset();
    io.inputs.clear();
    io.outputs.clear();
    io.atomicUnits.clear();
    io.memoryUnits.clear();
    io.recentConsole.clear();
    io.replaceOnly.clear();
    io.runFiles = {};
    io.unitMayBe.clear();
    io.otherOutputLabels.clear();
}

namespace {

constexpr std::size_t recentConsoleLines = 4;

void rememberConsoleRecord(Units& io, std::string_view record) {
    // A record that overwrites its line, such as a progress display, would push out the messages
    // worth keeping.
    if (record.empty() || record.front() == '+') return;
    const auto last = record.find_last_not_of(' ');
    // At 0 the record holds nothing but its carriage control.
    if (last == std::string_view::npos || last == 0) return;
    if (io.recentConsole.size() == recentConsoleLines) io.recentConsole.erase(io.recentConsole.begin());
    // The carriage control and trailing blanks go. As last counts from the carriage control at 0,
    // it is also the length of the text: " Hello  " gives last 5 and keeps Hello.
    io.recentConsole.emplace_back(record.substr(1, last));
}

// Such a unit has no name, so it takes no argument, asks no question and is not held against other
// files.
OutputUnit& keptInMemory(Units& io, int unit) {
    auto u = std::make_unique<OutputUnit>();
    u->unit = unit;
    u->inMemory = true;
    auto& ref = *u;
    io.outputs[unit] = std::move(u);
    return ref;
}

} // namespace

// A name bound by bindUnitFile goes before FORTn; a blank one counts as none and lets FORTn
// decide. An empty result means that neither names a file.
std::string givenUnitName(const RunEnvironment& env, int unit) {
    if (const auto bound = env.unitFiles.find(unit); bound != env.unitFiles.end()) {
        std::string name = trim(bound->second);
        if (!name.empty()) return name;
    }
    const auto var = env.fortVars.find(fortVariable(unit));
    return var == env.fortVars.end() ? std::string() : trim(var->second);
}

// Must come before the unit's first use: a connected unit is found in io.inputs or io.outputs and
// its name is not looked up again.
void bindUnitFile(Units& io, int unit, std::string path) { io.env.unitFiles[unit] = std::move(path); }

// Works only before the first record, because writeRecord looks for a connected unit first.
void keepRecordsInMemory(Units& io, int unit) { io.memoryUnits.push_back(unit); }

std::vector<std::string> takeKeptRecords(Units& io, int unit) {
    const auto it = io.outputs.find(unit);
    if (it == io.outputs.end() || !it->second->inMemory) return {};
    // The unit stays connected with an empty list, so a later call returns just the records
    // written in between.
    return std::move(it->second->kept);
}

void writeRecord(Units& io, int unit, std::string_view record) {
    if (unit == unit::consoleMessages) {
        // Remembered before writing, and for a FORT6 file as well as for the screen.
        rememberConsoleRecord(io, record);
        const std::string name = givenUnitName(io.env, unit::consoleMessages);
        if (name.empty()) {
            consoleRecord(io.screen, record);
            return;
        }
        // The file is opened at the first record, so a run without console messages does not
        // create it.
        if (!io.unit6File) {
            holdUnitFile(io, unit::consoleMessages, true, name);
            auto u = std::make_unique<OutputUnit>();
            u->unit = unit::consoleMessages;
            u->path = name;
            u->fd = openWrittenThrough(unit::consoleMessages, name);
            io.unit6File = std::move(u);
        }
        fileRecord(*io.unit6File, record);
        return;
    }
    auto it = io.outputs.find(unit);
    // The memory units are tested before connectName is called, which would otherwise use up an
    // argument or ask for a name.
    OutputUnit& u = it != io.outputs.end() ? *it->second
                    : std::find(io.memoryUnits.begin(), io.memoryUnits.end(), unit) != io.memoryUnits.end()
                        ? keptInMemory(io, unit)
                        : openOutput(io, unit, connectName(io, unit));
    fileRecord(u, record);
}

// Goes to the screen even when FORT6 names a file, and is not remembered in recentConsole.
void writeScreen(Units& io, std::string_view record) { consoleRecord(io.screen, record); }

// consoleRecord already leaves the cursor after the text, where the answer is typed.
void writePrompt(Units& io, std::string_view record) { consoleRecord(io.screen, record); }

std::string readKeyboardLine(Units& io) {
    if (!io.keyboardFile) {
        if (std::string name = givenUnitName(io.env, unit::keyboard); !name.empty()) {
            auto u = std::make_unique<InputUnit>();
            u->unit = unit::keyboard;
            u->path = std::move(name);
            // Held before it is opened, so a clash is reported rather than a failure to open.
            holdUnitFile(io, unit::keyboard, false, u->path);
            u->fd = ::open(u->path.c_str(), O_RDONLY | O_CLOEXEC);
            if (u->fd < 0) throw IoError(unit::keyboard, u->path, "cannot open the file: " + errnoText());
            // Stored only once it is open, since keyboardLine reads from keyboardFile whenever it
            // is set.
            io.keyboardFile = std::move(u);
        }
    }
    std::string line;
    if (!keyboardLine(io, line))
        throw IoError(unit::keyboard, io.keyboardFile ? io.keyboardFile->path : "standard input",
                      "end of input where a line from the keyboard was expected");
    return line;
}

namespace {

InputUnit& connectInput(Units& io, int unit, bool withSelector) {
    auto it = io.inputs.find(unit);
    // A connected unit is returned as it is; withSelector matters only on the first call.
    if (it != io.inputs.end()) return *it->second;
    auto u = std::make_unique<InputUnit>();
    u->unit = unit;
    u->path = connectName(io, unit);
    // Only the file's part of the name is held and opened; the rest waits in u->selector for the
    // reader.
    if (withSelector) u->path = fileOfSelectedName(u->path, &u->selector);
    holdUnitFile(io, unit, false, u->path);
    std::string path = std::move(u->path);
    openInputFile(*u, unit, std::move(path));
    noteUnitFile(unit, u->path.c_str());
    auto& ref = *u;
    io.inputs[unit] = std::move(u);
    return ref;
}

} // namespace

void openInputFile(InputUnit& u, int unit, std::string path) {
    u.unit = unit;
    u.path = std::move(path);
    u.fd = ::open(u.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (u.fd < 0) {
        // Saved first, because building the message may change errno.
        const int why = errno;
        IoError e(unit, u.path, "cannot open the file: " + errnoText());
        e.errnum = why;
        throw e;
    }
    struct stat st {};
    // A directory can be opened for reading and would fail only at the first read, with a less
    // clear message.
    if (::fstat(u.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        closeInputFile(u);
        throw IoError(unit, u.path, "cannot read the file: it is a directory");
    }
}

void closeInputFile(InputUnit& u) noexcept {
    if (u.fd >= 0) ::close(u.fd);
    // Marks the unit as closed, so a second call does not close a descriptor that has since been
    // given to another file.
    u.fd = -1;
}

std::string fileOfSelectedName(const std::string& name, std::string* selector) {
    struct stat st {};
    // A file whose whole name exists wins, even with a '?' in it; selector is then left unchanged.
    if (name.find('?') == std::string::npos || ::stat(name.c_str(), &st) == 0) return name;
    std::size_t mark = name.rfind('?');
    // The first '?' with an existing file before it divides the name, else the last one. For
    // a?b?c, an existing file a gives the selector b?c; if a does not exist, the file is a?b and
    // the selector c.
    for (std::size_t q = name.find('?'); q != std::string::npos; q = name.find('?', q + 1))
        if (::stat(name.substr(0, q).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            mark = q;
            break;
        }
    if (selector != nullptr) *selector = name.substr(mark + 1);
    return name.substr(0, mark);
}

InputUnit& inputUnit(Units& io, int unit) { return connectInput(io, unit, false); }

InputUnit& inputUnitWithSelector(Units& io, int unit) { return connectInput(io, unit, true); }

// Drops the text that is done with, moves the rest to the front of the buffer and reads more
// behind it. Both the move and a resize make earlier views into the buffer invalid, including the
// line nextLine gave last. False means the end of the file.
bool refill(InputUnit& u) {
    if (u.eof) return false;
    // The last line is kept for backspace while it stands just before the
    // unread text; a bulk reader that has moved far past it gives it up.
    if (u.canBackspace && (u.lastLine > u.pos || u.pos - u.lastLine > maxBackspaceLine)) u.canBackspace = false;
    // With lastLine 900, pos 1000 and end 1500, keep is 900, and the three become 0, 100 and 600.
    // Without backspace keep is 1000, and pos becomes 0.
    const std::size_t keep = u.canBackspace ? u.lastLine : u.pos;
    if (keep > 0) {
        std::memmove(u.buf.data(), u.buf.data() + keep, u.end - keep);
        u.end -= keep;
        u.pos -= keep;
        u.lastLine = u.lastLine >= keep ? u.lastLine - keep : 0;
    }
    if (u.buf.size() < blockSize) u.buf.resize(blockSize);
    // The text kept fills the whole buffer, so it must grow: a read into no space would return 0
    // and look like the end of the file.
    if (u.end == u.buf.size()) u.buf.resize(u.buf.size() * 2);
    for (;;) {
        const ssize_t k = ::read(u.fd, u.buf.data() + u.end, u.buf.size() - u.end);
        if (k < 0) {
            if (errno == EINTR) continue;
            throw IoError(u.unit, u.path, "cannot read the file: " + errnoText());
        }
        // Only a read of 0 bytes is the end; a short read is not.
        if (k == 0) {
            u.eof = true;
            return false;
        }
        u.end += static_cast<std::size_t>(k);
        return true;
    }
}

// Gives the next line without its LF or CR LF, as a view into the buffer that holds until the next
// refill. With "ab", CR, LF at pos 0 the line end is at 3, the length 2 and the new pos 4.
bool nextLine(InputUnit& u, std::string_view& line) {
    std::size_t searched = u.pos;
    for (;;) {
        const char* base = u.buf.data();
        const void* nl = u.end > searched ? std::memchr(base + searched, '\n', u.end - searched) : nullptr;
        // At the end of the file, text without a line end still counts as a line.
        if (nl != nullptr || (u.eof && u.pos < u.end)) {
            const std::size_t stop = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : u.end;
            std::size_t len = stop - u.pos;
            if (len > 0 && base[u.pos + len - 1] == '\r') --len;
            line = std::string_view(base + u.pos, len);
            u.lastLine = u.pos;
            u.canBackspace = true;
            u.pos = nl ? stop + 1 : stop;
            ++u.lineNumber;
            return true;
        }
        if (u.eof) return false;
        if (u.end - u.pos > maxRecordLine)
            throw IoError(u.unit, u.path,
                          "line " + std::to_string(u.lineNumber + 1) +
                              " is longer than 1 MiB (1048576 bytes) without a line end: not a text file of the "
                              "program");
        // Kept relative to pos, because refill moves the text. A long line is thus searched once,
        // not again from its start after every read.
        const std::size_t offset = u.end - u.pos;  // already searched
        // The result is not needed: at the end u.eof is set, and the next turn gives the last line
        // or returns false.
        refill(u);
        searched = u.pos + offset;
    }
}

// Shows what is in memory without reading more, so an empty view does not mean the end of the
// file. The view holds until the next refill.
std::string_view unreadText(const InputUnit& u) {
    return std::string_view(u.buf.data() + u.pos, u.end - u.pos);
}

// Goes no further than the text in memory. It changes neither lineNumber nor lastLine, so a later
// backspace would return to the line before this text unless forgetLastLine is called.
void markRead(InputUnit& u, std::size_t n) { u.pos += std::min(n, u.end - u.pos); }

// Also lets refill drop the line instead of carrying it along.
void forgetLastLine(InputUnit& u) { u.canBackspace = false; }

void readInBlocksOf(InputUnit& u, std::size_t bytes) {
    // refill fills all the free space of the buffer, so a larger buffer means larger reads. It
    // never shrinks, which would cut off unread text.
    if (u.buf.size() < bytes) u.buf.resize(bytes);
}

// Tells where in the file the unread text begins, for a reader that goes on by offset. f is filled
// only when the result is true, and its descriptor still belongs to u.
bool unreadFile(const InputUnit& u, UnreadFile& f) {
    if (u.eof || u.fd < 0) return false;
    struct stat st {};
    if (::fstat(u.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t read = ::lseek(u.fd, 0, SEEK_CUR);
    if (read < 0) return false;
    const std::uint64_t unread = static_cast<std::uint64_t>(u.end - u.pos);
    // Guards the subtraction below, which is unsigned and would wrap around.
    if (static_cast<std::uint64_t>(read) < unread) return false;
    f.fd = u.fd;
    // The descriptor stands behind the text in memory: at 4096 with 96 bytes unread, the offset is
    // 4000.
    f.offset = static_cast<std::uint64_t>(read) - unread;
    f.size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void readOnFrom(InputUnit& u, std::uint64_t offset) {
    if (::lseek(u.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        throw IoError(u.unit, u.path, "cannot read the file: " + errnoText());
    // The buffer no longer matches the descriptor's position and is dropped. lineNumber is not
    // changed.
    u.pos = u.end = 0;
    u.eof = false;
    u.canBackspace = false;
}

void backspace(InputUnit& u) {
    // One line back at most: a second call does nothing until nextLine has given another line.
    if (!u.canBackspace) return;
    u.pos = u.lastLine;
    u.canBackspace = false;
    --u.lineNumber;
}

void writeAtomically(Units& io, int unit) {
    // Named once only, however often this is called; it must come before the unit's first record.
    if (std::find(io.atomicUnits.begin(), io.atomicUnits.end(), unit) == io.atomicUnits.end())
        io.atomicUnits.push_back(unit);
}

void replaceOnlyFilesBeginningWith(Units& io, int unit, std::string firstLine, std::string refusal) {
    // The rule is applied when openOutput connects the unit; a second call replaces the first.
    io.replaceOnly[unit] = ReplaceOnly{std::move(firstLine), std::move(refusal)};
}

void commitOutput(Units& io, int unit) {
    auto it = io.outputs.find(unit);
    if (it == io.outputs.end()) return;
    OutputUnit& u = *it->second;
    if (!u.atomic) return;
    // The last lines must reach the temporary before it takes the target's name.
    flushPending(u);
    std::string why;
    if (!sys::commitAtomic(u.file, why)) throw IoError(unit, u.path, why);
    // Makes a second commit do nothing. No record may follow for this unit, because fileRecord
    // would then write to u.fd, which openOutput does not set for an atomic unit.
    u.atomic = false;
}

IoError outOfMemory(const Units& io) {
    const int unit = runContext.unit;
    std::string file;
    // The file is named if the unit at work is connected; were the unit both input and output, the
    // output's path would stand.
    if (const auto in = io.inputs.find(unit); unit > 0 && in != io.inputs.end()) file = in->second->path;
    if (const auto out = io.outputs.find(unit); unit > 0 && out != io.outputs.end()) file = out->second->path;
    std::string what = "not enough memory";
    // Without a unit there is no file to name, so the run's context says what was being done.
    if (unit == 0) {
        char where[1536];
        const std::size_t n = describeRunContext(where, sizeof where);
        if (n > 0) what += " while " + std::string(where, n);
    }
    return IoError(unit, file, what);
}

// Can be called twice, as each descriptor is set to -1 once closed. Text still pending is not
// written.
void closeAll(Units& io) noexcept {
    for (auto& [unit, u] : io.inputs)
        if (u->fd >= 0) ::close(u->fd), u->fd = -1;
    if (io.keyboardFile && io.keyboardFile->fd >= 0) ::close(io.keyboardFile->fd), io.keyboardFile->fd = -1;
    for (auto& [unit, u] : io.outputs) {
        if (u->fd >= 0) ::close(u->fd), u->fd = -1;
        // A temporary that was not committed is discarded, so an earlier file of that name stays
        // as it was.
        sys::discardAtomic(u->file);
        u->atomic = false;
    }
    if (io.unit6File && io.unit6File->fd >= 0) ::close(io.unit6File->fd), io.unit6File->fd = -1;
    // Ends the last line, so that what follows the run on the screen starts on a new one. A
    // failure is ignored, since nothing may be thrown here.
    if (io.screen.lineOpen) {
        writeAll(io.screen.outFd, "\n");
        io.screen.lineOpen = false;
    }
}

} // namespace lf
