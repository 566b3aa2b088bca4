/*
 * Reads a dataset into shared memory and samples one at given points, passing errors through
 * translatingErrors. Only the reading takes the run-record lock and units of its own.
 */
#include "sample.h"

#include <limits>
#include <memory>

#include "column/sampling.h"
#include "driver/run_pieces.h"
#include "errors.h"
#include "quiet_units.h"
#include "trapped.h"

namespace lf::pymod {

DatasetSource readDatasetOnce(const std::string& path, int datasetUnit) {
    return translatingErrors([&] {
        // Declared before q, so the lock is still held while the units close.
        const auto turn = holdRunRecord();
        QuietUnits q(UnitFiles{{datasetUnit, path}});
        ValueSummary summary;
        DataGrid g;
        const int code = runInProgramMode([&] { g = readRunDataset(q.io, datasetUnit, {}, summary, true); });
        // A trapped fault comes back as a code, even if the reader also threw, so g is used only
        // after this test.
        if (code != 0) throw FloatingPointFault(0, 0, 0, "lithfill: floating-point fault reading the dataset " + path);
        return DatasetSource{path, std::make_shared<const DataGrid>(std::move(g))};
    });
}

void samplePoints(const DataGrid& g, const double* lon, const double* lat, std::size_t n, bool ageRule, double* out) {
    const UnknownCorners rule = ageRule ? UnknownCorners::MissingOrAge200 : UnknownCorners::Missing;
    translatingErrors([&] {
        for (std::size_t k = 0; k < n; ++k) {
            const GridSample s = sampleDataGrid(g, lon[k], lat[k], rule);
            out[k] = s.unknown ? std::numeric_limits<double>::quiet_NaN() : s.value;
        }
    });
}

} // namespace lf::pymod
