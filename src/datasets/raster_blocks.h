#pragma once
// Reading the values of a raster's band 1 through GDAL's block reads: every
// block (tile or strip) for a grid held whole, or only the blocks that hold
// the values a run's samples take, each read once, on every core where the
// blocks are compressed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/data_grid.h"
#include "datasets/chunked_variable.h"
#include "datasets/lattice_values.h"

namespace lf::raster {

// What the block reads need to know of the raster: its file, its size, the
// shape of its blocks and the type its values are stored in.
struct RasterBlocks {
    int unit = 0;
    std::string path;
    std::size_t cols = 0, rows = 0;             // of the band
    std::size_t blockCols = 1, blockRows = 1;   // of a block
    ElementType element{};                       // of a stored value
    std::uint64_t fileSize = 0;
    bool compressed = false;                     // blocks need decoding (more than one worker pays)

    std::size_t across() const { return (cols + blockCols - 1) / blockCols; }
    std::size_t down() const { return (rows + blockRows - 1) / blockRows; }
    std::size_t count() const { return across() * down(); }
    // "tiles", or "strips" when a block spans the whole width.
    const char* blockName() const { return blockCols >= cols ? "strips" : "tiles"; }
};

// Allocates the grid's rows x out values (the memory already held against
// the file's size by the caller) and reads every block into its place, turned
// round into the grid's order, checked, marked and unpacked as a netCDF
// variable's values are; the missing values are counted in g.missingCount.
void readRasterWhole(const RasterBlocks& b, const Layout& l, const Unpacking& u, DataGrid& g);

// Reads the values at the grid indices wanted (ascending, each once) into a
// grid held in part, from the blocks that hold them: the values a whole read
// holds, bit for bit.
void readRasterInPart(const RasterBlocks& b, const Layout& l, const Unpacking& u, std::vector<std::uint64_t> wanted,
                      DataGrid& g);

} // namespace lf::raster
