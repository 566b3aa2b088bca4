#pragma once

namespace lf::sys {

// Temporary files that a signal handler must remove when it ends the process
// (an interrupt, a floating-point fault): their names are kept in static
// storage of fixed size, so that the handler reads them without allocating.

// Notes a temporary file; returns its slot, or -1 when the name is too long
// or every slot is taken (the file is then only removed by its owner).
int notePendingFile(const char* path) noexcept;

// The file of the slot is no longer pending (renamed or removed by its owner).
void clearPendingFile(int slot) noexcept;

// Removes every pending file. Async-signal-safe: it reads static storage and
// calls unlink() only.
void removePendingFiles() noexcept;

} // namespace lf::sys
