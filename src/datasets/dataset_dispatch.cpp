/*
 * Picks the reader for a unit's dataset from the first bytes of its file and returns one DataGrid
 * whichever reader ran. Peeking leaves those bytes unread, so the text reader still begins at the
 * top of the file. Sums over areas are either gathered by the netCDF reader while it reads or
 * computed here from the finished grid.
 */
#include "datasets/dataset_dispatch.h"

#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "datasets/dataset_file_kind.h"
#include "datasets/dataset_notes.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/netcdf_reader.h"
#include "datasets/raster_reader.h"

namespace lf {

namespace {

DataGrid readAnyDataset(Units& io, int unit, ValueSummary& summary, const std::vector<SamplePoint>* points,
                        const AreaRequest* area, std::vector<PartSum>* sums) {
    InputUnit& u = inputUnitWithSelector(io, unit);
    const DataFileKind kind = peekDatasetFileKind(u);
    if (isNetcdf(kind)) return readNetcdfDataGrid(unit, u.path, u.selector, points, &summary, area, sums);
    // The sums over the areas need the whole grid, so a GeoTIFF is not cut down to the values at
    // the points.
    if (area) points = nullptr;
    if (kind == DataFileKind::GeoTiff) {
        if (!u.selector.empty())
            throw IoError(unit, u.path,
                          "the file is a GeoTIFF, which holds bands, not variables: " + quote("?" + u.selector) +
                              " names a variable of a netCDF file only (band 1 is read)");
        return readRasterDataGrid(unit, u.path, points, &summary);
    }
    if (!u.selector.empty())
        throw IoError(unit, u.path,
                      "the file is a text dataset, which holds no variables: " + quote("?" + u.selector) +
                          " names a variable of a netCDF file only");
    return readDataGrid(io, unit, &summary);
}

} // namespace

DataGrid readDataset(Units& io, int unit, ValueSummary& summary, const std::vector<SamplePoint>* points,
                     const AreaRequest* area, std::vector<PartSum>* sums) {
    std::vector<PartSum> summed;
    DataGrid g = readAnyDataset(io, unit, summary, points, area, &summed);
    // A grid held in part no longer has every value the areas cover, so its reader's own sums are
    // taken.
    if (area && sums) *sums = g.inPart ? std::move(summed) : sumOverParts(g, *area);
    return g;
}

} // namespace lf
