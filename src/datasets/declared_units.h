#pragma once
// The units a dataset declares (a netCDF variable's units attribute, or the
// units of values handed over in memory), read with the UDUNITS-2 library and
// held against the unit the dataset's role expects: the same unit, another
// unit of the same kind that the values are converted from, a unit of another
// kind (refused), or text the library cannot read (the values are taken as
// they are, and a check says so).
#include <string>

#include "common/data_grid.h"
#include "datasets/dataset_table.h"
#include "datasets/lattice_values.h"

namespace lf {

// The units in the one spelling of the role's table of spellings: lower
// case, without blanks, stars, carets, points, brackets and underscores
// ("W m**-2" and "W/m^2" become "wm-2" and "w/m2").
std::string normalUnits(const std::string& units);

// What declared units mean for a dataset of role. A unit the library reads
// that cannot be converted to the role's unit (for the mantle dataset, to s or
// to m) throws an IoError on unit and file that names the unit, the attribute
// (as the start of a phrase: "the units attribute of variable \"z\"") and the
// unit expected. Empty units are Reading::None.
//
// The library is not safe to call from two threads at once: every call of it
// is made under one lock, with the floating-point traps held, and the result
// is a plain scale and offset for the code that unpacks the values.
DeclaredUnits readDeclaredUnits(const std::string& units, DatasetRole role, int unit, const std::string& file,
                                const std::string& attribute);

// Folds a conversion of the declared units into the unpacking of the raw
// values (a raw value times scale plus offset is then in the role's unit), so
// that each value is converted where it is unpacked, whichever core does it
// and however much of the dataset is read. Values held as float are then
// held as double. A combined scale or offset too large to unpack with throws
// an IoError on unit and file.
void convertOnUnpacking(const DeclaredUnits& d, Unpacking& u, int unit, const std::string& file);

} // namespace lf
