/*
 * Gives a call its own units, with input from /dev/null and output kept in memory files, and
 * provides the process-wide lock on the run record. Each object closes the descriptors it opened.
 */
#include "quiet_units.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace lf::pymod {

MemoryFile::MemoryFile(const char* name) : fd(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot make a file in memory");
}

MemoryFile::~MemoryFile() {
    if (fd >= 0) ::close(fd);
}

std::string MemoryFile::path() const { return "/proc/self/fd/" + std::to_string(fd); }

std::string MemoryFile::contents() const {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return {};
    std::string s(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < s.size()) {
        // pread leaves the shared file offset alone, so reading does not move where the units
        // write next. The loop continues after short reads.
        const ssize_t k = ::pread(fd, s.data() + got, s.size() - got, static_cast<off_t>(got));
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    s.resize(got);
    return s;
}

QuietUnits::QuietUnits(UnitFiles files) {
    noKeyboard = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    RunEnvironment env;
    env.unitFiles = std::move(files);
    env.inFd = noKeyboard;
    env.outFd = console.fd;
    env.errFd = notes.fd;
    initUnits(io, std::move(env), true);
}

QuietUnits::~QuietUnits() {
    // The units are closed while their descriptors are still open; console and notes, being
    // members, close after this body.
    closeAll(io);
    if (noKeyboard >= 0) ::close(noKeyboard);
}

std::unique_lock<std::mutex> holdRunRecord() {
    static std::mutex record;
    return std::unique_lock<std::mutex>(record);
}

} // namespace lf::pymod
