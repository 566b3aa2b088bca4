#include "datasets/mapped_text.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf::text {
namespace {

// The mappings the guard watches, in fixed static storage that the signal
// handler reads with lock-free atomics only. A slot is free while begin is 0.
struct Guarded {
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<bool> faulted{false};
};
constexpr int guardSlots = 16;
Guarded guarded[guardSlots];
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

std::mutex slotsMutex;             // taking and freeing slots (never in the handler)
struct sigaction previousAction;   // the action before the guard's, for faults that are not the guard's
std::atomic<bool> installed{false};
std::uintptr_t pageBytes = 4096;
UnmapCall unmapCall = ::munmap;   // tests put theirs in its place

// A fault inside a guarded mapping: a page of zeros replaces the page that
// the file no longer has, and the mapping is marked. Any other fault is not
// the guard's: the earlier action is put back and the faulting access runs
// again under it (by default, the end of the process). mmap and sigaction are
// system calls without locks, safe in a signal handler.
void onBusError(int, siginfo_t* info, void*) {
    const auto a = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guarded& g : guarded) {
        const std::uintptr_t b = g.begin.load(std::memory_order_acquire);
        if (b == 0 || a < b || a >= g.end.load(std::memory_order_acquire)) continue;
        g.faulted.store(true, std::memory_order_release);
        void* page = reinterpret_cast<void*>(a / pageBytes * pageBytes);
        if (::mmap(page, pageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) return;
        break;
    }
    installed.store(false);
    ::sigaction(SIGBUS, &previousAction, nullptr);
}

// Installs the handler unless it is in place. Under slotsMutex.
bool install() {
    if (installed.load()) return true;
    pageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    if (::sigaction(SIGBUS, &sa, &previousAction) != 0) return false;
    installed.store(true);
    return true;
}

} // namespace

bool MappedText::map(const InputUnit& u) {
    UnreadFile f;
    if (!unreadFile(u, f)) return false;
    return map(f.fd, f.offset);
}

bool MappedText::map(int fd, std::uint64_t text) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (fileSize < text + mapAtLeast) return false;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = text / page * page;
    const auto length = static_cast<std::size_t>(fileSize - start);

    // A slot of the guard first: a mapping that cannot be guarded is not made.
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (!install()) return false;
    int slot = -1;
    for (int i = 0; i < guardSlots && slot < 0; ++i)
        if (guarded[i].begin.load() == 0) slot = i;
    if (slot < 0) return false;
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (at == MAP_FAILED) return false;
    const auto b = reinterpret_cast<std::uintptr_t>(at);
    guarded[slot].faulted.store(false);
    guarded[slot].end.store(b + length, std::memory_order_release);
    guarded[slot].begin.store(b, std::memory_order_release);
    at_ = static_cast<const char*>(at);
    length_ = length;
    fileOffset_ = start;
    textOffset_ = static_cast<std::size_t>(text - start);
    fd_ = fd;
    slot_ = slot;
    size_ = st.st_size;
    mtime_ = st.st_mtim;
    return true;
}

MappedText::~MappedText() {
    if (at_ == nullptr) return;
    // The slot is freed before the pages go: once they are unmapped, anything
    // may be mapped at their addresses, and the guard must not take its
    // faults for the file's.
    {
        std::lock_guard<std::mutex> lock(slotsMutex);
        guarded[slot_].begin.store(0, std::memory_order_release);
        guarded[slot_].end.store(0, std::memory_order_release);
    }
    unmapCall(const_cast<char*>(at_), length_);
}

bool guardedAt(const void* address) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    for (const Guarded& g : guarded) {
        const std::uintptr_t b = g.begin.load(std::memory_order_acquire);
        if (b != 0 && a >= b && a < g.end.load(std::memory_order_acquire)) return true;
    }
    return false;
}

void setUnmapCall(UnmapCall call) noexcept { unmapCall = call != nullptr ? call : ::munmap; }

bool MappedText::changed() const noexcept {
    if (at_ == nullptr) return false;
    if (guarded[slot_].faulted.load(std::memory_order_acquire)) return true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return true;
    return st.st_size != size_ || st.st_mtim.tv_sec != mtime_.tv_sec || st.st_mtim.tv_nsec != mtime_.tv_nsec;
}

void MappedText::dropPages(const char* from, const char* a, const char* b) noexcept {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const char* start = a - std::min<std::ptrdiff_t>(a - from, std::ptrdiff_t{1} << 16);
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(b) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace lf::text
