/*
 * Keeps the names of temporary files in a fixed table that a signal handler can walk. A slot goes
 * from free to filling to held, and only held slots are unlinked, so a half-copied name is never
 * used.
 */
#include "sys/pending_files.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace lf::sys {
namespace {

// A slot is free, being filled, or holds a name the handler may remove.
enum : int { slotFree = 0, slotFilling = 1, slotHeld = 2 };

constexpr int slotCount = 16;
constexpr std::size_t nameRoom = 4096;

struct Slot {
    std::atomic<int> state{slotFree};
    char path[nameRoom];
};
Slot slots[slotCount];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' state");

} // namespace

int notePendingFile(const char* path) noexcept {
    const std::size_t n = std::strlen(path);
    if (n >= nameRoom) return -1;
    for (int i = 0; i < slotCount; ++i) {
        int expected = slotFree;
        // The exchange claims the slot for one thread; a failure means it is taken.
        if (!slots[i].state.compare_exchange_strong(expected, slotFilling)) continue;
        std::memcpy(slots[i].path, path, n + 1);
        // Stored last, to publish the finished name.
        slots[i].state.store(slotHeld);
        return i;
    }
    return -1;
}

void clearPendingFile(int slot) noexcept {
    if (slot < 0 || slot >= slotCount) return;
    slots[slot].state.store(slotFree);
}

void removePendingFiles() noexcept {
    for (Slot& s : slots)
        if (s.state.load() == slotHeld) ::unlink(s.path);
}

} // namespace lf::sys
