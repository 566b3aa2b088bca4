#pragma once
// The registration of a gridded dataset, for the notes and the report:
// "pixel" when its values stand for cells and its nodes are the cells'
// centres, "gridline" when the nodes are the points the values were taken
// at. Sampling never depends on it: it places the nodes where the
// coordinates say.
#include <optional>
#include <string>

#include "datasets/lattice_values.h"

namespace lf {

struct Registration {
    std::string label;   // "pixel" or "gridline"
    std::string check;   // a check's sentence when node_offset and the coordinates disagree, else ""
};

// The registration from the coordinates of the two axes: cell-centred when,
// on both, the outermost coordinates stand half a spacing inside whole
// degrees (such as -90 and 90, or -180 and 180) and the coordinates are not
// themselves whole degrees on both axes (on a spacing of whole degrees, both
// readings give whole degrees: then only bounds at the poles tell cells). A
// node_offset of 1 makes it cell-centred too; where node_offset (0 or 1) and
// the coordinates disagree, the check names both.
Registration registrationOf(const Spacing& lat, const Spacing& lon, std::optional<double> nodeOffset);

} // namespace lf
