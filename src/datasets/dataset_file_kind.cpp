/*
 * Tells a file's format by comparing its first bytes with known signatures, looking at a unit's
 * buffer without consuming it.
 */
#include "datasets/dataset_file_kind.h"

#include <cstring>

namespace lf {

DatasetFileKind datasetFileKindOf(const unsigned char* b, std::size_t n) {
    // Lengths are passed explicitly because some signatures contain a zero byte, where strlen
    // would stop.
    auto starts = [&](const char* magic, std::size_t len) { return n >= len && std::memcmp(b, magic, len) == 0; };
    if (starts("CDF\x01", 4)) return DatasetFileKind::NetcdfClassic;
    if (starts("CDF\x02", 4)) return DatasetFileKind::Netcdf64Bit;
    if (starts("CDF\x05", 4)) return DatasetFileKind::NetcdfCdf5;
    if (starts("\x89HDF\r\n\x1a\n", 8)) return DatasetFileKind::Netcdf4;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4)) return DatasetFileKind::Tiff;
    return DatasetFileKind::Text;
}

DatasetFileKind peekDatasetFileKind(InputUnit& u) {
    constexpr std::size_t need = 8;
    // Ends early when a short file has no more to give; the bytes present then decide.
    while (unreadText(u).size() < need && refill(u)) {
    }
    const std::string_view head = unreadText(u);
    return datasetFileKindOf(reinterpret_cast<const unsigned char*>(head.data()), head.size());
}

} // namespace lf
