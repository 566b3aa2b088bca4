/*
 * Lets the program's unit-based input and output run in one process for input after input. Input
 * texts go into in-memory files, which the units find through FORT entries in the run environment;
 * the keyboard is a stock of line ends and the screen is discarded. The descriptors are shared by
 * every FuzzIo, so two of them must not be in use at once with different contents for a unit. A
 * guard sets and restores the floating-point mode, a finding aborts the process, and the replaced
 * operator new caps the size of each request.
 */
#include "fuzz_io.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#include <fcntl.h>
#include <xmmintrin.h>

#include "common/fp_mode.h"
#include "sys/temp_folder.h"

namespace lf::fuzz {
namespace {

// Descriptors made once per process and reused for every input.
struct Files {
    std::map<int, int> memfds;   // unit -> in-memory file
    int keyboard = -1;
    int screen = -1;
    sys::TempFolder outFolder{"", "lf-fuzz-"};   // removed with everything in it at the end
    // Declared after outFolder because members are initialised in declaration order and this
    // copies its path.
    std::filesystem::path outDir = outFolder.path;

    Files() {
        keyboard = ::memfd_create("keyboard", MFD_CLOEXEC);
        const std::string lines(256, '\n');
        // Leaves the file offset at the end, so each FuzzIo has to rewind before anything is read.
        if (keyboard < 0 || ::write(keyboard, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
            finding("cannot make the keyboard file");
        screen = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (screen < 0) finding("cannot set up the fuzzing files");
    }
    int memfd(int unit) {
        auto it = memfds.find(unit);
        if (it != memfds.end()) return it->second;
        const int fd = ::memfd_create(("unit" + std::to_string(unit)).c_str(), MFD_CLOEXEC);
        if (fd < 0) finding("cannot make an in-memory file");
        memfds[unit] = fd;
        return fd;
    }
};

Files& files() {
    static Files f;
    return f;
}

} // namespace

FuzzIo::FuzzIo() {
    // An earlier input may have used up some of the line ends, hence the rewind of the shared
    // keyboard.
    Files& f = files();
    ::lseek(f.keyboard, 0, SEEK_SET);
    RunEnvironment env;
    env.inFd = f.keyboard;
    env.outFd = f.screen;
    env.errFd = f.screen;
    initUnits(io, std::move(env));
}

FuzzIo::~FuzzIo() { closeAll(io); }

void FuzzIo::input(int unit, std::string_view contents) {
    const int fd = files().memfd(unit);
    // Without this a 10-byte input after a 100-byte one would keep 90 old bytes at its end.
    if (::ftruncate(fd, 0) != 0) finding("cannot empty an in-memory file");
    std::size_t done = 0;
    while (done < contents.size()) {
        // pwrite may store less than asked, so the loop goes on from what is done; it leaves the
        // descriptor's offset alone.
        const ssize_t k = ::pwrite(fd, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (k <= 0) finding("cannot fill an in-memory file");
        done += static_cast<std::size_t>(k);
    }
    // Opening the descriptor's /proc name gives the reader a file of its own,
    // positioned at the start.
    io.env.fortVars["FORT" + std::to_string(unit)] = "/proc/self/fd/" + std::to_string(fd);
}

// Only registers and returns the path; no file is created here.
std::string FuzzIo::output(int unit, const std::string& name) {
    const std::string p = (files().outDir / name).string();
    io.env.fortVars["FORT" + std::to_string(unit)] = p;
    return p;
}

ProgramFloatingPointMode::ProgramFloatingPointMode() {
    std::fegetenv(&saved_);
    // Kept separately because the C standard does not promise that fenv_t covers the flush-to-zero
    // bits.
    csr_ = _mm_getcsr();
    applyFloatingPointMode();
}

ProgramFloatingPointMode::~ProgramFloatingPointMode() {
    std::fesetenv(&saved_);
    _mm_setcsr(csr_);
}

void finding(const std::string& what) {
    // abort need not flush streams, so the message is flushed first; libFuzzer then reports the
    // input as a crash.
    std::fprintf(stderr, "\nFINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace lf::fuzz

// Allocation beyond the cap fails as it would on a machine with less memory.
namespace {
void* allocate(std::size_t n) {
    if (n > lf::fuzz::allocationCap) throw std::bad_alloc();
    // malloc(0) may return null, but operator new must give a non-null pointer even for zero
    // bytes.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* allocate(std::size_t n, const std::nothrow_t&) noexcept {
    if (n > lf::fuzz::allocationCap) return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}
} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t& t) noexcept { return allocate(n, t); }
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return allocate(n, t); }
// Every replaced form of new takes its memory from malloc, so each delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
