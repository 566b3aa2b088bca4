// Reading and writing a .feg grid at the build's capacities: 20000 nodes (1000
// of them fake), 30000 elements and 6000 fault elements. The grid is made up
// here; its numbering is valid, its topology need not be.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/capacities.h"
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/units.h"
#include "grid/grid_reader.h"
#include "grid/grid_writer.h"
#include "sys/temp_folder.h"

namespace {

constexpr int nReal = lf::maxNod - 1000, nFake = 1000, n1000 = 100000;

int numberOf(int i) { return i <= nReal ? i : i - nReal + n1000; }

std::string makeGridText() {
    std::string s = "Benchmark grid at the capacities\n";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%8d%8d%8d%8d       T\n", lf::maxNod, nReal, nFake, n1000);
    s += buf;
    for (int i = 1; i <= lf::maxNod; ++i) {
        std::snprintf(buf, sizeof buf, "%8d%11.5f%11.5f%10.2E%10.2E%10.2E%10.2E%10.2E%10.2E\n", numberOf(i),
                      (i * 7919 % 360000) * 0.001 - 180.0, (i * 104729 % 170000) * 0.001 - 85.0,
                      (i % 9000) - 4500.0, 0.04 + (i % 100) * 0.001, 3.5e4, 9.0e4, 0.0, 0.0);
        s += buf;
    }
    std::snprintf(buf, sizeof buf, "%10d (numEl)\n", lf::maxEl);
    s += buf;
    for (int e = 1; e <= lf::maxEl; ++e) {
        const int a = e % lf::maxNod + 1, b = (e * 3) % lf::maxNod + 1, c = (e * 7) % lf::maxNod + 1;
        std::snprintf(buf, sizeof buf, "%8d%8d%8d%8d", e, numberOf(a), numberOf(b), numberOf(c));
        s += buf;
        if (e % 3 == 0) {
            std::snprintf(buf, sizeof buf, " LR%8d", e % 52 - 26);
            s += buf;
        }
        s += '\n';
    }
    std::snprintf(buf, sizeof buf, "%10d (nFl)\n", lf::maxFEl);
    s += buf;
    for (int f = 1; f <= lf::maxFEl; ++f) {
        const int a = f * 3 % lf::maxNod + 1;
        std::snprintf(buf, sizeof buf, "%8d%8d%8d%8d%8d%6.1f%6.1f%10.2E", f, numberOf(a),
                      numberOf(a % lf::maxNod + 1), numberOf((a + 1) % lf::maxNod + 1),
                      numberOf((a + 2) % lf::maxNod + 1), (f % 181) - 90.0, 60.0, f * 10.0);
        s += buf;
        if (f % 2 == 0) {
            std::snprintf(buf, sizeof buf, " LR%8d", f % 7);
            s += buf;
        }
        s += '\n';
    }
    return s;
}

struct Fixture {
    lf::sys::TempFolder folder{"", "lf-bench-grid-"};   // removed with everything in it at the end
    std::filesystem::path dir = folder.path;
    std::string gridPath, outPath;
    int devNull = -1;
    Fixture() {
        gridPath = (dir / "in.feg").string();
        outPath = (dir / "out.feg").string();
        std::ofstream(gridPath, std::ios::binary) << makeGridText();
        devNull = ::open("/dev/null", O_RDWR);
    }
    ~Fixture() { ::close(devNull); }
    // A run's units with the screen and unit 6 thrown away.
    void units(lf::Units& io, std::map<std::string, std::string> vars) const {
        lf::RunEnvironment env;
        env.fortVars = std::move(vars);
        env.inFd = devNull;
        env.outFd = devNull;
        env.errFd = devNull;
        lf::initUnits(io, std::move(env));
    }
    void read(lf::FiniteElementGrid& g, lf::NodalFields& n) const {
        lf::Units io;
        units(io, {{"FORT2", gridPath}});
        lf::readGrid(io, 2, 6, lf::maxDOF, lf::maxEl, lf::maxFEl, lf::maxNod, g, n);
        lf::closeAll(io);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_ReadGrid(benchmark::State& state) {
    const Fixture& fx = fixture();
    lf::FiniteElementGrid g;
    lf::NodalFields n;
    for (auto _ : state) {
        fx.read(g, n);
        benchmark::DoNotOptimize(g.greatestFaultOffset);
    }
}
BENCHMARK(BM_ReadGrid)->Unit(benchmark::kMillisecond);

// Written to a file in a directory: through a temporary that is synced and
// renamed over the target, as in a run.
void BM_WriteGridToFile(benchmark::State& state) {
    const Fixture& fx = fixture();
    lf::FiniteElementGrid g;
    lf::NodalFields n;
    fx.read(g, n);
    for (auto _ : state) {
        lf::Units io;
        fx.units(io, {{"FORT14", fx.outPath}});
        lf::writeGrid(io, 14, g, n);
        lf::closeAll(io);
    }
}
BENCHMARK(BM_WriteGridToFile)->Unit(benchmark::kMillisecond);

// The formatting and the record writes alone: a device is written in place.
void BM_WriteGridToDevNull(benchmark::State& state) {
    const Fixture& fx = fixture();
    lf::FiniteElementGrid g;
    lf::NodalFields n;
    fx.read(g, n);
    for (auto _ : state) {
        lf::Units io;
        fx.units(io, {{"FORT14", "/dev/null"}});
        lf::writeGrid(io, 14, g, n);
        lf::closeAll(io);
    }
}
BENCHMARK(BM_WriteGridToDevNull)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
