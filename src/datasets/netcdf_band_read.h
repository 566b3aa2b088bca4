#pragma once
// Reading every value of a netCDF variable in bands of whole rows, for the
// sums over the nodes' parts (area sampling), without ever holding the whole
// variable.
#include <cstdint>
#include <functional>
#include <vector>

#include "common/data_grid.h"
#include "datasets/netcdf_variable.h"
#include "datasets/value_summary.h"

namespace lf::netcdf {

// How the processors are shared while one band is summed and the next is
// read: the calling thread fetches the chunks' stored bytes, decode workers
// decode them, and sum threads sum the band before. Each is given a
// processor of its own: two fifths to the sums (which on a 15" grid of the
// relief cost about two thirds of what its decoding does; measured, 6 of 15
// was the best share) and the rest but one to decoding, so that the fetching
// thread, which every decode worker waits on, is never crowded out.
struct BandThreads {
    unsigned decode = 1;
    std::size_t sum = 1;
};
BandThreads bandThreadsFor(std::size_t processors);

// A band of the grid's rows, held whole (band.nLat rows of the grid's
// columns, the grid's value type and unpacking), whose row 1 is the grid's
// row firstRow (1-based). Valid only during the call.
using BandSink = std::function<void(const DataGrid& band, int firstRow)>;

// Reads the variable band by band, north to south, and hands each band to
// take: the chunks of a chunked netCDF-4 variable decoded on every core, a
// band being one or more whole rows of chunks; any other variable through
// the library, a few MiB of rows at a time. The values are turned round,
// checked and unpacked as a whole read does it, bit for bit. Bands that hold
// no row from latitude south to north (degrees) and none of the values
// wanted are not read.
//
// Of the values read, those at the grid indices wanted (ascending, each
// once) are kept in g, which is held in part as readVariableInPart leaves it,
// and g.partRead says how many blocks were read. With summary, it is left
// with the summary of every value read (the seam column repeated included),
// which is that of the whole variable when every band is read.
// Each band is about bandBytes of values (0: 32 MiB), and at least one row of
// chunks; the chunks are decoded on bandThreadsFor(every processor).decode workers.
void readVariableInBands(const VariableRead& v, std::vector<std::uint64_t> wanted, DataGrid& g,
                         ValueSummary* summary, double south, double north, const BandSink& take,
                         std::size_t bandBytes = 0);

} // namespace lf::netcdf
