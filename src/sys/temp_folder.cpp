/*
 * Makes a uniquely named folder and removes it, with its contents, in the destructor.
 */
#include "sys/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace lf::sys {

std::string temporaryBase() {
    const char* t = std::getenv("TMPDIR");
    return t != nullptr && t[0] != '\0' ? std::string(t) : std::string("/tmp");
}

TempFolder::TempFolder(const std::string& base, const std::string& prefix) {
    const std::string in = base.empty() ? temporaryBase() : base;
    std::string tmpl = in + "/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen characters over the X's in tmpl itself.
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder in " + in + ": " + std::strerror(errno));
    path = tmpl;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failures without throwing, as a destructor needs.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace lf::sys
