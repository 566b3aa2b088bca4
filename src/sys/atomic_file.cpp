/*
 * Replaces files whole: text goes to a temporary in the target's own folder, and a rename puts it
 * under the target's name once it is synced. A caller opens, writes as often as needed and
 * commits; the AtomicFile carries the descriptor, the temporary's name and the pending slot
 * between those calls. Until the commit succeeds, discardAtomic, which the destructor also runs,
 * removes the temporary. Targets that are not regular files get their text directly.
 */
#include "sys/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/pending_files.h"
#include "sys/write_all.h"

namespace lf::sys {
namespace fs = std::filesystem;
namespace {

std::string errnoText() { return std::strerror(errno); }

// umask() gives the old mask only while setting a new one, so 0 is set and the old mask put back
// at once.
mode_t currentUmask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Later calls find f.fd set and go on at the same file position. Without O_CREAT, a target that
// has vanished since openAtomic is an error, not a new file.
bool openInPlace(AtomicFile& f, std::string& why) {
    if (f.fd >= 0) return true;
    f.fd = ::open(f.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (f.fd < 0) {
        why = "cannot open the file for writing: " + errnoText();
        return false;
    }
    return true;
}

} // namespace

std::string followLinks(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    // Each link is read by hand, so that a link to a name not yet taken gives
    // that name (the file is then made where the link points).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
        // readlink cuts a long name without an error, so a full buffer counts as a failure and the
        // link itself is kept.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) break;
        const fs::path to(std::string(buf, static_cast<std::size_t>(n)));
        // A relative link counts from the folder that holds it: /a/l pointing to ../b/x becomes
        // /a/../b/x, which ends as /b/x when /a is a plain folder.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    const fs::path dir = fs::weakly_canonical(p.parent_path(), ec);
    return (ec ? p : dir / p.filename()).lexically_normal().string();
}

AtomicFile::~AtomicFile() { discardAtomic(*this); }

bool openAtomic(AtomicFile& f, const std::string& path, std::string& why) {
    discardAtomic(f);
    f.inPlace = false;
    f.target = followLinks(path);
    struct stat st {};
    const bool exists = ::stat(f.target.c_str(), &st) == 0;
    // Only a name that is not taken is made anew: a name that cannot be
    // followed to a file (a loop of symbolic links, a folder that cannot be
    // searched) is not replaced by a file of its own.
    if (!exists && errno != ENOENT) {
        why = "its name cannot be followed to a file (" + errnoText() + ")";
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        why = "it is a directory";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        f.inPlace = true;
        return true;
    }
    std::string dir = fs::path(f.target).parent_path().string();
    if (dir.empty()) dir = ".";
    std::string tmpl = dir + "/" + temporaryPrefix + "XXXXXX";
    // mkstemp writes the chosen name into tmpl and makes the file with mode 0600, hence the
    // fchmod: under umask 022 a new file gets 0644.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        why = "no temporary file can be made beside it (" + errnoText() + ")";
        return false;
    }
    ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~currentUmask()));
    f.fd = fd;
    f.temp = tmpl;
    f.pendingSlot = notePendingFile(f.temp.c_str());
    return true;
}

bool writeAtomic(AtomicFile& f, std::string_view text, std::string& why) {
    if (f.inPlace && !openInPlace(f, why)) return false;
    if (f.fd < 0) {
        why = "the file is not open";
        return false;
    }
    if (!writeAll(f.fd, text)) {
        why = "cannot write to the file: " + errnoText();
        return false;
    }
    return true;
}

bool commitAtomic(AtomicFile& f, std::string& why) {
    if (f.inPlace) {
        if (!openInPlace(f, why)) return false;
        const int fd = f.fd;
        // Given up before the close, so that discardAtomic cannot close the same number again.
        f.fd = -1;
        if (::close(fd) != 0) {
            why = "cannot complete the file: " + errnoText();
            return false;
        }
        return true;
    }
    if (f.temp.empty()) {
        why = "the file is not open";
        return false;
    }
    // The new file replaces the old one only when it is complete on disk.
    const int fd = f.fd;
    f.fd = -1;
    if (::fdatasync(fd) != 0) {
        why = "cannot complete the file: " + errnoText();
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        why = "cannot complete the file: " + errnoText();
        return false;
    }
    // On failure f.temp stays set, so that discardAtomic still removes the temporary.
    if (::rename(f.temp.c_str(), f.target.c_str()) != 0) {
        why = "cannot replace the file: " + errnoText();
        return false;
    }
    clearPendingFile(f.pendingSlot);
    f.pendingSlot = -1;
    f.temp.clear();
    return true;
}

void discardAtomic(AtomicFile& f) noexcept {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    if (!f.temp.empty()) ::unlink(f.temp.c_str());
    clearPendingFile(f.pendingSlot);
    f.pendingSlot = -1;
    f.temp.clear();
}

// The first step that fails sets why and skips the rest; f's destructor then cleans up.
bool replaceFile(const std::string& path, std::string_view text, std::string& why) {
    AtomicFile f;
    return openAtomic(f, path, why) && writeAtomic(f, text, why) && commitAtomic(f, why);
}

} // namespace lf::sys
