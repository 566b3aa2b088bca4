// Grid verification at full capacity: the valid faulted strip of the grid
// generator (about 20000 nodes, 22000 elements, 6000 fault elements and 5700
// perimeter nodes, with a small gap at every fault end so that every end
// gathers and merges). Times, in one run, reading the grid file with the
// program's reader, the verification, and the plain-scan reference
// verification of the tests; prints the grid's counts and the figures and
// checks that the verification takes no longer than the reading and at least
// 50 times less than the plain scans (exit status 1 otherwise).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/capacities.h"
#include "common/run_errors.h"
#include "common/units.h"
#include "grid/grid_reader.h"
#include "grid/grid_writer.h"
#include "lib/grid_generator.h"
#include "verify/literal_verify.h"
#include "verify/verify_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

int devNull() {
    static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// A run's units with the screen and unit 6 going nowhere.
void quietUnits(lf::Units& io, std::map<std::string, std::string> fortVars) {
    lf::RunEnvironment env;
    env.fortVars = std::move(fortVars);
    env.outFd = devNull();
    env.errFd = devNull();
    lf::initUnits(io, env);
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Timing {
    double best = 1e30, median = 0;
};

template <class Prepare, class Work>
Timing measure(int repeats, Prepare prepare, Work work) {
    std::vector<double> t;
    for (int r = 0; r < repeats; ++r) {
        auto state = prepare();
        const auto start = Clock::now();
        work(state);
        t.push_back(seconds(start, Clock::now()));
    }
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

// Perimeter nodes counted directly: ends of element sides that no other
// element shares in reverse and no fault element lies along.
int perimeterNodes(const lf::FiniteElementGrid& g) {
    std::set<std::pair<int, int>> sides, faultSides;
    for (int e = 1; e <= g.numEl; ++e) {
        const auto& n = g.elementNodes[e];
        for (int s = 0; s < 3; ++s) sides.insert({n[s], n[(s + 1) % 3]});
    }
    for (int f = 1; f <= g.nFl; ++f) {
        faultSides.insert({g.faultNodes[f][0], g.faultNodes[f][1]});
        faultSides.insert({g.faultNodes[f][2], g.faultNodes[f][3]});
    }
    std::set<int> nodes;
    for (const auto& [a, b] : sides)
        if (!sides.count({b, a}) && !faultSides.count({b, a})) nodes.insert(a), nodes.insert(b);
    return static_cast<int>(nodes.size());
}

} // namespace

int main() {
    lf::tools::PatchOptions options = lf::tools::nearCapacityPatch();
    options.gap = 0.00003;                    // 5e-7 radians: merged, and within the walk's tolerance anyway
    options.numbering.fakeNodes = 7000;       // the east copies of the fault lines
    const lf::tools::GeneratedGrid generated = lf::tools::makeRegionalPatch(options);
    const lf::FiniteElementGrid& grid = generated.grid;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lf-bench-verify-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "strip.feg").string();
    {
        lf::Units io;
        quietUnits(io, {{"FORT14", path}});
        lf::writeGrid(io, 14, grid, generated.nodal);
        lf::closeAll(io);
    }

    std::printf("Grid: %d nodes (%d fake), %d elements, %d fault elements, %d perimeter nodes; file %.1f MB\n",
                grid.numNod, grid.nFakeN, grid.numEl, grid.nFl, perimeterNodes(grid),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);

    const Timing reading = measure(
        15, [&] { return std::make_unique<lf::Units>(); },
        [&](std::unique_ptr<lf::Units>& io) {
            quietUnits(*io, {{"FORT2", path}});
            lf::FiniteElementGrid g;
            lf::NodalFields nodal;
            lf::readGrid(*io, 2, 6, lf::maxDOF, lf::maxEl, lf::maxFEl, lf::maxNod, g, nodal);
            lf::closeAll(*io);
        });

    auto copyWithUnits = [&] {
        auto io = std::make_unique<lf::Units>();
        quietUnits(*io, {});
        return std::make_pair(std::move(io), grid);
    };
    const double wedge = 15 * lf::degToRad, radius = 6371000.0;
    bool silent = true;
    lf::FiniteElementGrid fastResult, literalResult;
    const Timing verifying = measure(15, copyWithUnits, [&](auto& s) {
        try {
            lf::verifyGridTopology({*s.first, 6}, s.second, radius, wedge);
        } catch (const lf::FatalStop&) {
            silent = false;
        }
        fastResult = s.second;
    });
    const Timing literal = measure(2, copyWithUnits, [&](auto& s) {
        try {
            lf::test::literalVerifyGridTopology(*s.first, s.second, radius, wedge, 6);
        } catch (const lf::FatalStop&) {
            silent = false;
        }
        literalResult = s.second;
    });
    std::filesystem::remove_all(dir);

    std::printf("%-34s %12s %12s\n", "", "best (ms)", "median (ms)");
    std::printf("%-34s %12.2f %12.2f\n", "readGrid of the file", reading.best * 1e3, reading.median * 1e3);
    std::printf("%-34s %12.2f %12.2f\n", "verifyGridTopology", verifying.best * 1e3, verifying.median * 1e3);
    std::printf("%-34s %12.2f %12.2f\n", "plain-scan reference verification", literal.best * 1e3, literal.median * 1e3);
    const double toReading = verifying.median / reading.median, speedUp = literal.best / verifying.median;
    std::printf("verification / reading: %.2f (must be at most 1)\n", toReading);
    std::printf("plain scans / verification: %.0f (must be at least 50)\n", speedUp);

    bool ok = true;
    if (!silent) std::printf("FAIL: the grid did not pass the verification\n"), ok = false;
    if (fastResult.theta != literalResult.theta || fastResult.phi != literalResult.phi)
        std::printf("FAIL: merged positions differ from the plain scans\n"), ok = false;
    if (fastResult.phi == grid.phi) std::printf("FAIL: nothing was merged\n"), ok = false;
    if (toReading > 1) std::printf("FAIL: verification slower than reading\n"), ok = false;
    if (speedUp < 50) std::printf("FAIL: less than 50 times faster than the plain scans\n"), ok = false;
    return ok ? 0 : 1;
}
