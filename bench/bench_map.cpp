// Maps of the largest grids the build takes: the faulted strip nearest the
// capacities (19999 nodes, 22272 elements, 6000 fault elements) and the finest
// whole-Earth shell within maxEl (14442 nodes, 28880 elements). Smooth made-up
// values fill all six fields. Times the reading of the grid with the tables
// handed to gmt, and whole runs of lithfill-map (six fields; with --mesh
// --faults), each the best of three. Needs gmt on the PATH.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/units.h"
#include "grid/grid_writer.h"
#include "lib/grid_generator.h"
#include "map/gmt_process.h"
#include "map/map_geometry.h"
#include "map/map_grid.h"
#include "sys/temp_folder.h"
#include "sys/worker_pool.h"
#include "map/map_program.h"
#include "map/map_tables.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets entries 1 to numNod; index 0 is left alone, as nodes count from 1. The product a stays
// within -1 and 1, so zMNode runs from 20000 to 50000 and tLNode from 50000 to 130000: both vary
// over the map but never reach zero or below.
void fill(lf::tools::GeneratedGrid& g) {
    for (int i = 1; i <= g.grid.numNod; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double a = std::sin(3 * g.grid.phi[k]) * std::cos(2 * g.grid.theta[k]);
        g.nodal.zMNode[k] = 35000 + 15000 * a;
        g.nodal.tLNode[k] = 90000 - 40000 * a;
        g.nodal.chemical_Delta_rho[k] = 30 * a;
        g.nodal.cooling_curvature[k] = 1e-6 * a;
    }
}

// Puts the grid on disk through unit 14, which the FORT14 entry ties to path. The null device
// takes the standard output and is closed only after closeAll, so the units never hold a closed
// descriptor.
void writeFeg(const std::string& path, const lf::tools::GeneratedGrid& g) {
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    lf::RunEnvironment env;
    env.fortVars["FORT14"] = path;
    env.outFd = devNull;
    lf::Units io;
    lf::initUnits(io, env);
    lf::writeGrid(io, 14, g.grid, g.nodal);
    lf::closeAll(io);
    ::close(devNull);
}

template <class F>
double bestOf3(F f) {
    // Larger than any real timing, so the first run always replaces it. The minimum is kept
    // because other load on the machine can only lengthen a run.
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void measure(const std::string& name, const std::string& feg, const std::string& dir) {
    const double tables = bestOf3([&] {
        // The file is read again in each repeat, so parsing counts in the time.
        const lf::map::MapGrid m = lf::map::readMapGrid(feg);
        const lf::map::MapFrame f = lf::map::chooseFrame(m.grid);
        const lf::map::DrawSurface s = lf::map::buildSurface(m.grid, f);
        // Adding up the sizes and testing the sum gives the tables a visible use, so the compiler
        // cannot drop the work being timed.
        std::size_t bytes = lf::map::triangleTable(s).size() + lf::map::pointTable(s, m.nodal.ELEV).size() +
                            lf::map::lineTable(lf::map::meshLines(m.grid, f)).size() +
                            lf::map::lineTable(lf::map::faultLines(m.grid, f)).size();
        if (bytes == 0) std::abort();
    });
    std::printf("%-34s read and tables: %6.3f s\n", name.c_str(), tables);
    const char* path = std::getenv("PATH");
    // The empty list is the plain run; the second adds both line layers.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--mesh", "--faults"}}) {
        lf::map::MapEnvironment env;
        env.args = {feg, dir + "/map.png"};
        env.args.insert(env.args.end(), extra.begin(), extra.end());
        // getenv returns null when PATH is unset, and a std::string must not be built from null.
        env.searchPath = path ? path : "/usr/bin:/bin";
        env.tempBase = dir;
        env.outFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        int status = 0;
        const double t = bestOf3([&] { status = lf::map::runMap(env); });
        ::close(env.outFd);
        if (status != 0) std::printf("lithfill-map failed with status %d\n", status);
        std::printf("%-34s six fields%s: %6.2f s\n", name.c_str(), extra.empty() ? "" : ", --mesh --faults", t);
    }
}

} // namespace

int main() {
    const lf::sys::TempFolder dir;
    std::printf("%zu cores\n", lf::sys::usableProcessors());

    lf::tools::GeneratedGrid strip = lf::tools::makeRegionalPatch(lf::tools::nearCapacityPatch());
    fill(strip);
    writeFeg(dir.file("strip.feg"), strip);
    measure("faulted strip, 19999 nodes", dir.file("strip.feg"), dir.path);

    lf::tools::ShellOptions o;
    // A frequency f gives 10 f² + 2 nodes and 20 f² elements: 38 gives 14442 and 28880, while 39
    // would give 30420 elements, over the limit of 30000.
    o.frequency = 38;
    lf::tools::GeneratedGrid shell = lf::tools::makeGlobalShell(o);
    // The values must be set before the file is written, since measure sees only the file.
    fill(shell);
    writeFeg(dir.file("shell.feg"), shell);
    measure("whole-Earth shell, 14442 nodes", dir.file("shell.feg"), dir.path);
    return 0;
}
