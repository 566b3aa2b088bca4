#include "sys/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace lf::sys {

bool writeAll(int fd, const void* data, std::size_t n) noexcept {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (k == 0) {   // a write that takes nothing would go on for ever
            errno = EIO;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

} // namespace lf::sys
