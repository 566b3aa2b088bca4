#pragma once
#include <cstddef>

#include "common/units.h"

namespace lf {

// What a dataset file is, told by its first bytes, never by its name.
enum class DatasetFileKind {
    Text,          // anything else: the program's text format
    NetcdfClassic, // "CDF\x01"
    Netcdf64Bit,   // "CDF\x02", 64-bit offsets
    NetcdfCdf5,    // "CDF\x05", 64-bit data
    Netcdf4,       // an HDF5 file, "\x89HDF\r\n\x1a\n"
    Tiff,          // "II*\0", "MM\0*" or "II+\0" (BigTIFF)
};

DatasetFileKind datasetFileKindOf(const unsigned char* bytes, std::size_t n);

// The kind of the file connected to the unit, from its first bytes. The bytes
// are read into the unit's buffer and stay unread, so a text reader that
// follows sees the whole file.
DatasetFileKind peekDatasetFileKind(InputUnit& u);

inline bool isNetcdf(DatasetFileKind k) {
    return k == DatasetFileKind::NetcdfClassic || k == DatasetFileKind::Netcdf64Bit ||
           k == DatasetFileKind::NetcdfCdf5 || k == DatasetFileKind::Netcdf4;
}

} // namespace lf
