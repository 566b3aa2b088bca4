/*
 * Picks the reader for a gridded dataset from the kind of file that peekDatasetFileKind finds on
 * the unit. A netCDF file goes to the netCDF reader by path and selector, the only route on which
 * the sample points are passed along. A TIFF file ends in an IoError with two conversion commands,
 * and anything else is read as text.
 */
#include "datasets/read_dataset.h"

#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "datasets/dataset_file_kind.h"
#include "datasets/dataset_notes.h"
#include "datasets/dataset_reader.h"
#include "datasets/netcdf_reader.h"

namespace lf {

DataGrid readDataset(Units& io, int unit, ValueSummary& summary, const std::vector<SamplePoint>* points) {
    InputUnit& u = inputUnitWithSelector(io, unit);
    const DatasetFileKind kind = peekDatasetFileKind(u);
    if (isNetcdf(kind)) return readNetcdfDataGrid(unit, u.path, u.selector, points, &summary);
    if (kind == DatasetFileKind::Tiff) {
        std::string stem = u.path;
        // Only one extension is cut, so relief.tif suggests relief.nc. A name that is nothing but
        // an extension, or one spelt like .Tif, stays whole and gets .nc appended.
        for (const char* ext : {".tif", ".tiff", ".TIF", ".TIFF"}) {
            const std::string e = ext;
            if (stem.size() > e.size() && stem.compare(stem.size() - e.size(), e.size(), e) == 0) {
                stem.resize(stem.size() - e.size());
                break;
            }
        }
        const std::string nc = stem + ".nc";
        throw IoError(unit, u.path,
                      "a TIFF image is not a gridded dataset the program reads: convert it to netCDF first, "
                      "with " + quote("gmt grdconvert " + u.path + " -G" + nc) + " or " +
                          quote("gdal_translate -of netCDF " + u.path + " " + nc));
    }
    if (!u.selector.empty())
        throw IoError(unit, u.path,
                      "the file is a text dataset, which holds no variables: " + quote("?" + u.selector) +
                          " names a variable of a netCDF file only");
    return readDataGrid(io, unit, &summary);
}

} // namespace lf
