// The gridded-dataset reader on an arbitrary file, then the mantle-grid kind
// and sampling at a few points of every grid that it accepts. A grid handed on
// must hold nLat x nLon finite values; a sample of a grid of moderate values
// must be finite and lie within the grid's range.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "column/sampling.h"
#include "common/data_grid.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/mantle_kind.h"
#include "fuzz_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lf::fuzz::finding;
    const lf::fuzz::ProgramFloatingPointMode mode;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    lf::fuzz::FuzzIo f;
    f.input(3, file);
    lf::DataGrid g;
    if (!lf::fuzz::completes([&] { g = lf::readDataGrid(f.io, 3); })) return 0;

    if (g.nLon < 0 || g.nLat < 0) finding("a negative count");
    const std::size_t n = g.count();
    if (n > 0 && !g.values.bytes) finding("a grid without its values");
    for (const double v : {g.lonMin, g.dLon, g.lonMax, g.latMin, g.dLat, g.latMax})
        lf::fuzz::requireFinite(v, "a header number");
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        lf::fuzz::requireFinite(g.valueAt(i), "a dataset value");
        lo = i == 0 ? g.valueAt(i) : std::fmin(lo, g.valueAt(i));
        hi = i == 0 ? g.valueAt(i) : std::fmax(hi, g.valueAt(i));
    }
    const int kind = lf::mantleKindNumber(lf::mantleGridKindOf(g));
    if (kind != 1 && kind != 2) finding("a mantle-grid kind other than 1 or 2");
    const double span = lf::fuzz::withTrapsHeld([&] { return hi - lo; });
    if (n > 0 && lf::sys::isFinite(span) && (kind == 1) != (span < 100.0)) finding("the wrong mantle-grid kind");

    const bool moderate = std::fmax(std::fabs(lo), std::fabs(hi)) <= 1e300;
    const double points[][2] = {{0, 0},         {g.lonMin, g.latMax}, {g.lonMax, g.latMin}, {-180, -89.99},
                                {359.9, 89.99}, {-30.5, 12.25},       {1e6, -1e6}};
    for (const auto& p : points) {
        lf::GridSample s;
        if (!lf::fuzz::completes([&] { s = lf::sampleDataGrid(g, p[0], p[1]); })) return 0;
        if (!moderate) continue;
        if (!lf::sys::isFinite(s.value)) finding("a sample that is not finite");
        const double slack = 1e-12 * std::fmax(std::fabs(lo), std::fabs(hi));
        if (s.value < lo - slack || s.value > hi + slack) finding("a sample outside the range of the grid");
    }
    return 0;
}
