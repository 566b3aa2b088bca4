#pragma once
#include <string>

namespace lf::sys {

// Reads the whole of a file (a regular file, a pipe, a device: whatever read()
// gives until its end) into text. False when it cannot be opened or read,
// errno telling why; text then holds what was read before the failure.
bool readWholeFile(const std::string& path, std::string& text);

// The same, for callers that take a file that cannot be read as empty.
std::string readWholeFileOrEmpty(const std::string& path);

} // namespace lf::sys
