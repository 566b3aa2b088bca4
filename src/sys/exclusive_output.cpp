/*
 * Opens a file for one writer at a time, locking a regular file before emptying it; fd is set only
 * at the last step, so every failed return carries -1 and a reason.
 */
#include "sys/exclusive_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf::sys {

ExclusiveOutput openExclusiveOutput(const std::string& path) {
    ExclusiveOutput r;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        r.why = std::string("cannot create the file: ") + std::strerror(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int locked;
        do locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        // Only a lock held elsewhere ends the call here; any other flock error goes on to the
        // emptying without a lock.
        if (locked != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            r.inUse = true;
            r.why = "another process holds a lock on it for writing";
            return r;
        }
        // Emptied only once it is this run's own.
        if (::ftruncate(fd, 0) != 0) {
            r.why = std::string("cannot empty the file: ") + std::strerror(errno);
            ::close(fd);
            return r;
        }
    }
    r.fd = fd;
    return r;
}

} // namespace lf::sys
