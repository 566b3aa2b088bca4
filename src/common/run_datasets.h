#pragma once
// The five gridded datasets the column model samples, by what each holds.
#include <array>
#include <cstddef>

#include "common/data_grid.h"

namespace lf {

// What a dataset unit holds, in the order the run reads them.
enum class DatasetRole { Elevation, HeatFlow, SeafloorAge, CrustalThickness, Mantle };

inline constexpr std::size_t datasetCount = 5;

inline constexpr std::size_t roleIndex(DatasetRole r) { return static_cast<std::size_t>(r); }

// The run's five datasets, read or made elsewhere, one pointer a role, and
// the kind the run takes the mantle dataset as.
struct RunDatasets {
    std::array<const DataGrid*, datasetCount> grids{};
    MantleKind mantleKind = MantleKind::TravelTime;

    const DataGrid* operator[](DatasetRole r) const { return grids[roleIndex(r)]; }
    const DataGrid*& operator[](DatasetRole r) { return grids[roleIndex(r)]; }
};

} // namespace lf
