#pragma once
#include <cstddef>

#include "common/data_grid.h"
#include "common/units.h"

namespace lf {

// What a dataset file is, told by its first bytes, never by its name: Text
// (anything else), NetcdfClassic ("CDF\x01"), Netcdf64BitOffset ("CDF\x02"),
// Cdf5 ("CDF\x05"), Netcdf4 (an HDF5 file, "\x89HDF\r\n\x1a\n") or GeoTiff
// ("II*\0", "MM\0*" or "II+\0", BigTIFF). The netCDF reader names the netCDF
// kind more closely from the library's format (fileKindOf).
DataFileKind datasetFileKindOf(const unsigned char* bytes, std::size_t n);

// The kind of the file connected to the unit, from its first bytes. The bytes
// are read into the unit's buffer and stay unread, so a text reader that
// follows sees the whole file.
DataFileKind peekDatasetFileKind(InputUnit& u);

inline bool isNetcdf(DataFileKind k) {
    return k == DataFileKind::NetcdfClassic || k == DataFileKind::Netcdf64BitOffset || k == DataFileKind::Cdf5 ||
           k == DataFileKind::Netcdf4 || k == DataFileKind::Netcdf4Classic || k == DataFileKind::NetcdfOther;
}

} // namespace lf
