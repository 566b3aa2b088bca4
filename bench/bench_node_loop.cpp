// The node loop over 20000 nodes with the log written through to a file and
// unit 6 sent to /dev/null, on synthetic global datasets at 1-degree spacing;
// and one SQUEEZ call on a typical oceanic and a typical continental column.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "column/assign.h"
#include "column/squeez.h"
#include "common/capacities.h"
#include "common/data_grid.h"
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/parameter_set.h"
#include "common/units.h"
#include "driver/node_loop.h"
#include "lib/node_loop_parameters.h"

namespace {

// A global grid at 1 degree, value f(lon, lat).
template <class F>
lf::DataGrid globalGrid(F f) {
    lf::DataGrid g;
    g.lonMin = -180;
    g.dLon = 1;
    g.lonMax = 180;
    g.nLon = 361;
    g.latMin = -90;
    g.dLat = 1;
    g.latMax = 90;
    g.nLat = 181;
    // The sizes are filled in before the values are allocated. Both end meridians are stored, so
    // 360 one-degree steps need 361 columns.
    g.values = lf::zeroedDataValues(lf::ValueType::Float64, g.count());
    // Rows run from north to south and columns from west to east, with i and j counted from 1: i =
    // 2, j = 1 is latitude 89, longitude -180, stored at index 361.
    for (int i = 1; i <= g.nLat; ++i)
        for (int j = 1; j <= g.nLon; ++j)
            g.values.float64()[static_cast<std::size_t>((i - 1) * g.nLon + (j - 1))] = f(-180.0 + (j - 1), 90.0 - (i - 1));
    return g;
}

struct World {
    // Land where sin(lon) cos(lat) is positive, seafloor of known age over
    // most of the sea, some of it unknown.
    lf::DataGrid elevation = globalGrid([](double lon, double lat) {
        return 5000.0 * std::sin(lon * 0.05) * std::cos(lat * 0.03) - 1500.0;
    });
    lf::DataGrid heatFlow = globalGrid([](double lon, double lat) { return 0.05 + 0.03 * std::cos(lon * 0.1 + lat * 0.07); });
    lf::DataGrid age = globalGrid([](double lon, double lat) {
        // The sine spans -20 to 200; whatever exceeds 185 jumps to 250, so no value lies between
        // 185 and 250.
        const double a = 90.0 + 110.0 * std::sin(lon * 0.031 + lat * 0.017);
        return a > 185 ? 250.0 : a;
    });
    lf::DataGrid crust = globalGrid([](double lon, double lat) { return 22000.0 + 15000.0 * std::sin(lon * 0.05) * std::cos(lat * 0.03); });
    lf::DataGrid mantle = globalGrid([](double lon, double lat) { return 110000.0 + 30000.0 * std::cos(lon * 0.02 - lat * 0.04); });
    lf::ParameterSet p = lf::tools::nodeLoopParameters();
    // The inputs hold the addresses of the five grids and of p, so these members must be declared
    // first, and a copied World would still point into the original.
    lf::ColumnInputs in{lf::RunDatasets{{&elevation, &heatFlow, &age, &crust, &mantle}, lf::MantleKind::BoundaryDepth},
                        &p, 1599.0, 13, 6, lf::buildRiseColumn(p)};
    lf::FiniteElementGrid grid;
    lf::NodalFields entry;
    World() {
        const int n = lf::maxNod;
        grid.numNod = grid.nRealN = n;
        // Nodes are numbered from 1, hence the extra element; index 0 is unused.
        grid.phi.assign(n + 1, 0.0);
        grid.theta.assign(n + 1, 0.0);
        entry.resize(n);
        for (int k = 1; k <= n; ++k) {
            // Multiplying by a prime and taking the remainder scatters the nodes repeatably: k = 1
            // gives longitude -172.081 and colatitude 109.729 degrees. Colatitude stays within 5
            // to 175, clear of the poles. The product with 104729 fits a 32-bit int only up to k =
            // 20505.
            grid.phi[k] = ((k * 7919) % 360000 * 0.001 - 180.0) * lf::degToRad;
            grid.theta[k] = ((k * 104729) % 170000 * 0.001 + 5.0) * lf::degToRad;
            entry.dQdTdA[k] = k % 3 == 0 ? 0.3 : 0.04 + (k % 50) * 0.001;
        }
    }
};

void BM_NodeLoop20000(benchmark::State& state) {
    World w;
    const std::string logPath = (std::filesystem::temp_directory_path() / "bench_node_loop.log").string();
    for (auto _ : state) {
        // Each pass starts from the same entry values; this copy and the opening and closing of
        // the units are part of the measured time.
        lf::NodalFields nodal = w.entry;
        lf::Units io;
        lf::RunEnvironment env;
        env.fortVars = {{"FORT13", logPath}, {"FORT6", "/dev/null"}};
        lf::initUnits(io, env);
        lf::runNodeLoop(io, w.grid, nodal, w.in);
        lf::closeAll(io);
        benchmark::DoNotOptimize(nodal.tLNode.data());
    }
    std::filesystem::remove(logPath);
    state.SetItemsProcessed(state.iterations() * lf::maxNod);
}
BENCHMARK(BM_NodeLoop20000)->Unit(benchmark::kMillisecond);

void BM_Squeez(benchmark::State& state) {
    const bool land = state.range(0) == 1;
    const lf::ParameterSet p = lf::tools::nodeLoopParameters();
    const double zM = land ? 38000 : 7000, U = land ? 150000 : 95000, elevation = land ? 800 : -4500;
    // The fifth coefficient is the first quadratic evaluated at zM, so the two curves meet there:
    // 440.65 for zM = 7000.
    const lf::Geotherm geoth = {273, 0.025, -1.5e-7, 0, 273 + 0.025 * zM - 1.5e-7 * zM * zM, 0.012, -5e-9, 0};
    lf::Units io;
    lf::initUnits(io, lf::RunEnvironment{});
    const lf::RiseColumn rise = lf::buildRiseColumn(p);
    double chem = 0;
    for (auto _ : state) {
        // The compiler must assume chem may have changed, so it cannot compute the call once and
        // reuse the result.
        benchmark::DoNotOptimize(chem);
        benchmark::DoNotOptimize(lf::SQUEEZ(io, 6, rise, p, chem, elevation, geoth, zM, U));
    }
}
BENCHMARK(BM_Squeez)->Arg(0)->Arg(1)->ArgName("land");

} // namespace

BENCHMARK_MAIN();
