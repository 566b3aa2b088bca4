#pragma once
#include <string_view>
#include <vector>

#include "column/assign.h"
#include "common/data_grid.h"
#include "common/finite_element_grid.h"
#include "common/grid_cell.h"
#include "common/nodal_fields.h"
#include "common/parameter_set.h"
#include "common/stop.h"
#include "common/units.h"
#include "datasets/value_summary.h"

namespace lf {

// The steps of a run that do the work, each as the run does it (the step
// noted for the report of a floating-point fault, the capacities, the unit
// numbers), for the run and for other callers that take the same steps in the
// same order (the Python module). The banner, notes, pauses and the order
// itself stay with the run.

// The parameter file on its unit, echoed to the console; the grid is read
// after it, so no fault offset is known yet and Byerly is echoed as unused.
ParameterSet readRunParameters(Units& io);

// The temperature at the base of the lithosphere (K): the asthenosphere
// adiabat, tAdiab + gradie z, at the depth of 100 km.
double baseOfLithosphereTemperature(const ParameterSet& p);

// The .feg grid on its unit, with the grid's capacities.
void readRunGrid(Units& io, FiniteElementGrid& grid, NodalFields& nodal);

// The grid's topology verified, and the nodes at fault ends merged, with the
// wedge of 15 degrees within which fault elements count as strike-slip.
void verifyRunGrid(Units& io, FiniteElementGrid& grid, const ParameterSet& p);

// A dataset on its unit, read as the run reads it: every dataset but the
// mantle one for the sampling points only (a netCDF one is then held in part),
// the mantle dataset whole, as its kind depends on the span of all its values.
// The summary of the values read is left in values (made with the cuts of the
// dataset's checks). whole reads every dataset whole (area sampling needs
// every value inside the nodes' parts).
DataGrid readRunDataset(Units& io, int datasetUnit, const std::vector<SamplePoint>& points, ValueSummary& values,
                        bool whole = false);

// The column model's inputs, the same for every node: the datasets, the
// parameters, and the reference rise built from them once.
ColumnInputs columnInputsOf(const RunDatasets& d, const ParameterSet& p, double tLAB);

// The first line of every log, by which a later run knows a file it may
// replace, and the refusal of any other file.
inline constexpr std::string_view logFirstLine = "Log file of a run of Lithfill2023:";
inline constexpr std::string_view logRefusal =
    "the file is not a log of this program (its first line is not \"Log file of a "
    "run of Lithfill2023:\") and was left untouched";

// The lines of the log between the limits block and the node loop's table.
// "-Assign-" is the procedure's name as the program's texts have always given it.
void writeResultsHeading(const MessageSink& log);

// The head of every log, the program's and the module's: its first line, the
// limits block (on the console too, when one is given, before the log's) and
// the heading of the results table.
void writeLogHead(const MessageSink& log, const MessageSink* console = nullptr);

} // namespace lf
