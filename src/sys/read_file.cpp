/*
 * Reads a file in blocks of 64 KiB until read gives 0, adding each to the caller's string.
 */
#include "sys/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf::sys {

bool readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The size is only a hint to save reallocations; the loop does not rely on it, since a file
    // may grow or report 0.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text.reserve(static_cast<std::size_t>(st.st_size));
    char block[1 << 16];
    for (;;) {
        const ssize_t k = ::read(fd, block, sizeof block);
        if (k < 0) {
            if (errno == EINTR) continue;
            // close may change errno, which the caller reads.
            const int why = errno;
            ::close(fd);
            errno = why;
            return false;
        }
        if (k == 0) break;
        text.append(block, static_cast<std::size_t>(k));
    }
    ::close(fd);
    return true;
}

std::string readWholeFileOrEmpty(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, text)) text.clear();
    return text;
}

} // namespace lf::sys
