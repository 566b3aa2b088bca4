#pragma once
#include <string>

namespace lf::sys {

// The folder for temporary files: $TMPDIR when it is set and not empty, else /tmp.
std::string temporaryBase();

// A private folder made with mkdtemp (mode 0700) in base (temporaryBase() when
// base is empty), named prefix followed by six random characters, removed with
// everything in it when the value goes out of scope. Throws
// std::runtime_error naming base and the reason when it cannot be made.
struct TempFolder {
    std::string path;
    explicit TempFolder(const std::string& base = "", const std::string& prefix = "lf-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The full name of a file in the folder.
    std::string file(const std::string& name) const { return path + "/" + name; }
};

} // namespace lf::sys
