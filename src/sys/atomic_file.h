#pragma once
#include <string>
#include <string_view>

namespace lf::sys {

// An output file that replaces an earlier file of its name only whole and only
// when it is complete. A regular file (or a name not yet taken) is written to a
// temporary with a short name beside it (".lf-" and six random characters, so
// that even a target name of the longest length leaves room for it), which is
// renamed over the target at commit. A symbolic link is followed: the file it
// points to is replaced, the link stays. A target that exists and is not a
// regular file (a device, a FIFO, a pipe, a terminal) is written in place: it
// is opened at the first write or at commit, never earlier (opening a FIFO
// waits for its reader), and never truncated.
//
// An existing regular file is never truncated or written to: when no
// temporary can be made beside it, openAtomic fails and the file stays as it
// is. The temporary is noted as a pending file (sys/pending_files.h), so that
// a signal handler that ends the process removes it.
// The temporaries' names begin with this.
inline constexpr const char* temporaryPrefix = ".lf-";

struct AtomicFile {
    std::string target;      // the file finally written: the name with its links followed
    std::string temp;        // the temporary; empty once committed or discarded, or in place
    bool inPlace = false;    // the target is not a regular file and is written as it is
    int fd = -1;
    int pendingSlot = -1;
    AtomicFile() = default;
    ~AtomicFile();           // discards what is not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
};

// Each call below returns false on failure with why set to what went wrong
// (a sentence without the file's name, which the caller adds).

// Prepares f for writing path: follows its links, and for a regular or new
// target makes the temporary (mode: that of the earlier file, or 0666 less the
// umask for a new one). Fails when no temporary can be made, and when the name
// cannot be followed to a file or to a name not yet taken (a loop of symbolic
// links: ELOOP), which is then left as it is.
bool openAtomic(AtomicFile& f, const std::string& path, std::string& why);
bool writeAtomic(AtomicFile& f, std::string_view text, std::string& why);
// Completes the file: the temporary is synced, closed and renamed over the
// target; a target written in place is closed.
bool commitAtomic(AtomicFile& f, std::string& why);
// Drops what is not committed: closes the file and removes the temporary.
void discardAtomic(AtomicFile& f) noexcept;

// The whole of text as the new contents of path, through an AtomicFile.
bool replaceFile(const std::string& path, std::string_view text, std::string& why);

// The name with its symbolic links followed (as many as the system allows),
// made absolute; the folders above a name not yet taken are resolved as far
// as they exist.
std::string followLinks(const std::string& path);

} // namespace lf::sys
