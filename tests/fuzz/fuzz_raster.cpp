// The GeoTIFF reader (through GDAL) on an arbitrary file whose first bytes
// are made a TIFF's, read whole and in part for a few points, then sampled at
// those points. GDAL works with the traps held; everything of ours runs in
// the program's floating-point mode. A grid handed on must have a finite
// frame, hold what it says it holds, and sample to finite values where its
// values are moderate.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "column/sampling.h"
#include "common/data_grid.h"
#include "datasets/raster_reader.h"
#include "fuzz_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lf::fuzz::finding;
    const lf::fuzz::ProgramFloatingPointMode mode;
    std::string file(reinterpret_cast<const char*>(data), size);
    const bool tiff = size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0 ||
                                    std::memcmp(data, "II+\0", 4) == 0);
    if (!tiff) file = std::string("II*\0", 4) + file;
    lf::fuzz::FuzzIo f;
    f.input(3, file);
    const std::string path = f.io.env.fortVars["FORT3"];
    const std::vector<lf::SamplePoint> points = {{0, 0}, {-180, -89.99}, {359.9, 89.99}, {-30.5, 12.25}, {1e6, -1e6}};
    for (const std::vector<lf::SamplePoint>* at : {static_cast<const std::vector<lf::SamplePoint>*>(nullptr), &points}) {
        lf::DataGrid g;
        lf::ValueSummary summary;
        if (!lf::fuzz::completes([&] { g = lf::readRasterDataGrid(3, path, at, &summary); })) continue;
        for (const double v : {g.lonMin, g.dLon, g.lonMax, g.latMin, g.dLat, g.latMax})
            lf::fuzz::requireFinite(v, "a coordinate of the grid");
        if (g.nLon < 2 || g.nLat < 2) finding("a grid of fewer than 2 rows or columns");
        if (at == nullptr && g.values.count != g.count()) finding("a whole grid without all its values");
        if (at != nullptr && g.held.size() != g.values.count) finding("a grid in part whose indices and values differ");
        if (summary.present + summary.missing != g.values.count) finding("a summary of other values than those held");
        bool moderate = true;
        for (std::size_t k = 0; k < g.values.count; ++k)
            if (!g.missingAt(k)) {
                lf::fuzz::requireFinite(g.valueAt(k), "a value held");
                moderate = moderate && std::fabs(g.valueAt(k)) <= 1e300;
            }
        for (const lf::SamplePoint& p : points) {
            lf::GridSample s;
            if (!lf::fuzz::completes([&] { s = lf::sampleDataGrid(g, p.lon, p.lat); })) return 0;
            if (moderate && !s.unknown) lf::fuzz::requireFinite(s.value, "a sample");
        }
    }
    return 0;
}
