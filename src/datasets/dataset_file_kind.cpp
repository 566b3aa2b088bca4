/*
 * Tells a dataset's format by comparing its leading bytes with fixed signatures, and takes it as
 * text when none matches.
 */
#include "datasets/dataset_file_kind.h"

#include <cstring>

namespace lf {

DataFileKind datasetFileKindOf(const unsigned char* b, std::size_t n) {
    // The length test keeps memcmp within the n bytes given, so a shorter file matches nothing.
    auto starts = [&](const char* magic, std::size_t len) { return n >= len && std::memcmp(b, magic, len) == 0; };
    if (starts("CDF\x01", 4)) return DataFileKind::NetcdfClassic;
    if (starts("CDF\x02", 4)) return DataFileKind::Netcdf64BitOffset;
    if (starts("CDF\x05", 4)) return DataFileKind::Cdf5;
    if (starts("\x89HDF\r\n\x1a\n", 8)) return DataFileKind::Netcdf4;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4)) return DataFileKind::GeoTiff;
    return DataFileKind::Text;
}

DataFileKind peekDatasetFileKind(InputUnit& u) {
    // Eight bytes cover the longest signature, that of HDF5.
    constexpr std::size_t need = 8;
    while (unreadText(u).size() < need && refill(u)) {
    }
    const std::string_view head = unreadText(u);
    return datasetFileKindOf(reinterpret_cast<const unsigned char*>(head.data()), head.size());
}

} // namespace lf
