#pragma once
// The states that pickle a grid and a fill's result: every member of the
// records, numbers as the bytes of their arrays (native byte order: a pickle
// is read back by the same build on the same kind of machine), texts as bytes.
#include <pybind11/pybind11.h>

#include "fill.h"

namespace lf::pymod {

pybind11::tuple gridState(const GridRecord& g);
GridRecord gridFromState(const pybind11::tuple& t);

pybind11::tuple outcomeState(const FillOutcome& r);
FillOutcome outcomeFromState(const pybind11::tuple& t);

} // namespace lf::pymod
