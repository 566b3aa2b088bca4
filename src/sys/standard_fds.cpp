#include "sys/standard_fds.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lf::sys {

void openNullOnClosedStandardFds() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

} // namespace lf::sys
