#pragma once
// What a run says about each gridded dataset it has read: a one-line note
// (unit, file, size, range of the values, and for the mantle dataset the kind
// taken and why), and "check:" lines for values that are implausible for what
// the unit should hold. A check never stops the run.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/data_grid.h"
#include "datasets/dataset_table.h"
#include "datasets/value_summary.h"

namespace lf {

// "elevations", "heat-flow", "ages of seafloor", "crustal thickness", "mantle dataset".
const char* datasetRoleName(DatasetRole role);

// The facts of one dataset: those of the grid and those its reader gathered
// from its values.
struct DatasetSummary : GridFrame {   // the lattice as its header or coordinates give it
    DatasetRole role = DatasetRole::Elevation;
    int unit = 0;
    DataFileKind fileKind = DataFileKind::Text;
    std::string path, variable, units, registration;
    std::size_t count = 0;     // nLon x nLat
    std::size_t missing = 0;   // values that are missing (never in a text dataset)
    std::size_t present = 0;   // count - missing
    double min = 0, max = 0;   // over the values present; 0 when there are none
    ValueCuts cuts;            // the thresholds of the checks (those of the role's table entry)
    // Values present beyond the cuts.
    std::size_t belowLow = 0, belowHigh = 0, aboveTop = 0;
    // A dataset held in part: the values read (those the samples take), and
    // the stored blocks of the file they were read from. The range, the counts
    // and the checks then describe the values read.
    // Read in bands (area sampling): every value of the blocks read was
    // read and summed, and the range, the counts and the checks describe them all.
    bool inPart = false, inBands = false;
    std::size_t valuesRead = 0, blocksRead = 0, blocks = 0;
    std::string blockName;
    std::optional<MantleKind> mantleKind;   // the mantle dataset: the kind taken; none for the others
    DeclaredUnits declared;                 // what the reader made of units
    std::vector<std::string> lengthOneDimensions;   // dimensions of length 1 the reader set aside
    std::vector<std::string> checks;   // the likely mistakes, each a sentence without the unit
};

// The summary of a grid's values in one pass (missing ones left out), with
// the cuts given: for a reader whose values are read by a library.
ValueSummary summarizeValues(const DataGrid& g, const ValueCuts& cuts);

// The facts of the grid and of the summary of its values (made with the cuts
// of the role's table entry), then the checks. For the mantle dataset, mantleKind is
// the kind the run has taken.
DatasetSummary summarizeDataset(const DataGrid& g, const ValueSummary& values, DatasetRole role,
                                std::optional<MantleKind> mantleKind = std::nullopt);
// The same with the values summarized here.
DatasetSummary summarizeDataset(const DataGrid& g, DatasetRole role, std::optional<MantleKind> mantleKind = std::nullopt);

// The note line and the check lines, each without a line end.
std::string datasetNote(const DatasetSummary& s);
std::vector<std::string> datasetCheckLines(const DatasetSummary& s);

} // namespace lf
