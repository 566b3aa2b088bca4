#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "column/assign.h"
#include "common/data_grid.h"
#include "common/finite_element_grid.h"
#include "common/grid_cell.h"
#include "common/nodal_fields.h"
#include "common/parameter_set.h"
#include "common/run_datasets.h"
#include "common/stop.h"
#include "common/units.h"
#include "datasets/dataset_table.h"
#include "datasets/dataset_notes.h"
#include "datasets/value_summary.h"
#include "driver/area_sampling.h"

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
// dataset's checks). whole reads every dataset whole. With area, the sums of
// the values over the nodes' parts are left in sums as well (see readDataset).
DataGrid readRunDataset(Units& io, int datasetUnit, const std::vector<SamplePoint>& points, ValueSummary& values,
                        bool whole = false, const AreaRequest* area = nullptr, std::vector<PartSum>* sums = nullptr);

// The parameters of a caller that holds them in memory, taken in as the run
// takes in its parameter file: the temperature at the base of the lithosphere.
double takeParametersInMemory(const ParameterSet& p);

// The datasets by role as the column model takes them: each either read from
// its unit as the run reads it (readRunDataset), with the summary of its
// values, or a grid already in memory, taken as it is; and the kind the
// mantle dataset is taken as.
struct TakenDatasets {
    std::array<DataGrid, datasetCount> read;                       // the datasets read
    std::array<const DataGrid*, datasetCount> use{};                // read, or in memory
    std::array<std::optional<ValueSummary>, datasetCount> values;   // of each dataset read
    MantleKind mantleKind = MantleKind::TravelTime;
    std::array<std::vector<PartSum>, datasetCount> sums;           // over the nodes' parts, with area sampling

    RunDatasets run() const { return RunDatasets{use, mantleKind}; }
};

// Where a dataset comes from: values already in memory (grid), else a file
// bound to the dataset's unit by its path ("FILE?VAR" too), else (neither)
// the file the connection rule gives the unit. A file is read as the run
// reads it, when the run would read it.
struct DatasetSource {
    std::string path;
    std::shared_ptr<const DataGrid> grid;
};

// The source of each dataset, by role (the order of the dataset table).
using DatasetSources = std::array<DatasetSource, datasetCount>;

// The nodes whose heat-flows from the grid are held within their limits once
// the heat-flow dataset is taken; none for points that are no grid's nodes.
struct NodesToHold {
    const FiniteElementGrid* grid = nullptr;
    NodalFields* nodal = nullptr;
};

// The datasets in the table's order, each entered as the step of the run and
// taken (read for points; with area, its sums over the nodes' parts taken
// too, each with the age rule for the seafloor ages), before called first
// and after once it is taken, when given. The mantle kind is taken from the
// span of the values read, or from the grid in memory.
void takeRunDatasets(Units& io, TakenDatasets& t, const DatasetSources& sources,
                     const std::vector<SamplePoint>& points, const AreaRequest* area, NodesToHold nodes = {},
                     const std::function<void(const DatasetInfo&)>& before = {},
                     const std::function<void(const DatasetInfo&)>& after = {});

// The summary of the dataset of a role as the run notes it (the mantle
// dataset's with its kind): made with the values read, or from the grid in memory.
DatasetSummary takenSummary(const TakenDatasets& t, DatasetRole role);

// The note of every dataset with its check lines, in the table's order.
std::vector<std::string> datasetNoteLines(const TakenDatasets& t);

// The means of the datasets over the nodes' parts, from the sums taken with
// them, and a note on each dataset in the table's order.
struct AreaMeans {
    AreaSampling sampling;
    std::vector<std::string> notes;
};
AreaMeans takeAreaMeans(const FiniteElementGrid& grid, const TakenDatasets& t);

// The new grid on its unit, as the step of the run.
void writeRunGrid(Units& io, const FiniteElementGrid& grid, const NodalFields& nodal);

// The log's unit replaces only an empty file or an earlier log; before its
// first write.
void guardLogFile(Units& io);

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
