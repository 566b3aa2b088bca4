/*
 * Copies a file's raw bytes through a string stream, blanks and line ends unchanged.
 */
#include "map/text_file.h"

#include <fstream>
#include <sstream>

namespace lf::map {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace lf::map
