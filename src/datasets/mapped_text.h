#pragma once
// The unread rest of a large regular file, mapped for the bulk text reader,
// and guarded against the file changing under it: a file cut short while it
// is mapped makes every access past its new end fault (SIGBUS). The guard
// takes such a fault on any thread, puts a page of zeros in place of the lost
// page so that the read goes on to its end (zeros are not numbers), and
// marks the mapping as changed; the reader then refuses the read.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "common/units.h"

namespace lf::text {

// Files smaller than this are read through the unit's buffer.
inline constexpr std::size_t mapAtLeast = std::size_t{4} << 20;

class MappedText {
public:
    MappedText() = default;
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;
    ~MappedText();

    // Maps the unread rest of the unit's file when it is a regular file of
    // at least mapAtLeast unread bytes; false (nothing mapped) otherwise.
    bool map(const InputUnit& u);
    // Maps the file open on fd from byte offset text to its end, as above.
    bool map(int fd, std::uint64_t text);

    bool open() const noexcept { return at_ != nullptr; }
    const char* data() const noexcept { return at_; }
    std::size_t length() const noexcept { return length_; }
    std::uint64_t fileOffset() const noexcept { return fileOffset_; }   // of the first mapped byte
    std::size_t textOffset() const noexcept { return textOffset_; }     // where the unread text begins

    // Whether the file changed while it was mapped: an access faulted past
    // its end, or its size or modification time differ from those it had
    // when it was mapped.
    bool changed() const noexcept;

    // Drops the pages of [a, b) and of the 64 KiB before a (not before from)
    // from the process: the file stays in the system's cache, and the process
    // holds only the text its threads are reading. A page dropped while a
    // thread reads it is mapped again.
    static void dropPages(const char* from, const char* a, const char* b) noexcept;

private:
    const char* at_ = nullptr;
    std::size_t length_ = 0;
    std::uint64_t fileOffset_ = 0;
    std::size_t textOffset_ = 0;
    int fd_ = -1;
    int slot_ = -1;   // the guard's record of the mapping
    off_t size_ = 0;
    struct timespec mtime_ {};
};

// For tests: whether the guard takes a fault at this address for a mapping
// of its own, and the call that unmaps a mapping (munmap, or the test's;
// nullptr puts munmap back).
bool guardedAt(const void* address) noexcept;
using UnmapCall = int (*)(void*, std::size_t);
void setUnmapCall(UnmapCall call) noexcept;

} // namespace lf::text
