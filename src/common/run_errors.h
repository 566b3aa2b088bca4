#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The run's two ways of stopping early. Both are caught where the run is
// started, which flushes and closes every unit and sets the exit status.

// A fatal stop: the program's own message has been written and the pause done.
// Exit status 1. It carries the message, so that a caller without a console
// (the map program, the Python module) can show it in its own way.
struct FatalStop {
    int unit = 0;                    // the unit the message was written to
    std::vector<std::string> lines;  // the message's records, carriage control first
};

// The message of a stop as a console shows it: its records without their
// carriage control and without the empty ones, each on a line of its own
// after indent, the lines joined by line ends (no line end after the last).
std::string describe(const FatalStop& s, std::string_view indent = "");

// A run-time input or output error: a missing or unreadable file, an end of
// file, an unreadable value, a failed write, end of input at the keyboard.
// Reported once, without a pause. Exit status 2. what() is the text alone;
// describe() adds the unit and the file.
struct IoError : std::runtime_error {
    int unit;            // 0 when no unit is concerned
    std::string file;    // empty when no file is concerned
    std::string what_;   // what went wrong, without unit and file
    int errnum = 0;      // the system's error number when the file could not be opened, else 0
    // About values handed over in memory (by the Python module), which file
    // then names as its messages do ("<numpy arrays>"), not about a file.
    bool aboutValues = false;
    IoError(int u, std::string f, std::string w);
};

// A unit of a batch run that nothing names: the run asks no questions. Never
// taken for a missing file.
struct UnnamedUnit : IoError {
    using IoError::IoError;
};

// The one-line report of an IoError, as written to standard error; the file
// is named as quote() shows it (common/quoted_text.h), so the report stays
// one line whatever the name holds.
std::string describe(const IoError& e);

// A token of a file as the messages quote it: quote() as every name, at most
// quotedTokenMost bytes of it, a longer one cut between characters and ended
// with "..." inside the quotes.
inline constexpr std::size_t quotedTokenMost = 80;
std::string quotedToken(std::string_view token);

inline constexpr int exitNormal = 0;
inline constexpr int exitFatalStop = 1;
inline constexpr int exitIoError = 2;
inline constexpr int exitFloatingPoint = 3;

} // namespace lf
