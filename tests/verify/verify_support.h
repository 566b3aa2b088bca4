#pragma once
// Small hand-built grids and the capture of what a verification step writes.
#include <array>
#include <string>
#include <vector>

#include "common/capacities.h"
#include "common/finite_element_grid.h"
#include "common/run_errors.h"
#include "support/test_io.h"

namespace lf::test {

// A grid built node by node; positions in degrees, held as the reader holds them.
struct HandGrid {
    FiniteElementGrid g;
    HandGrid() {
        g.theta.assign(1, 0.0);
        g.phi.assign(1, 0.0);
        g.elementNodes.assign(1, {0, 0, 0});
        g.elementLR.assign(1, 0);
        g.faultNodes.assign(1, {0, 0, 0, 0});
        g.faultDips.assign(1, {0, 0});
        g.faultOffset.assign(1, 0.0);
        g.faultLR.assign(1, 0);
    }
    int node(double lonDeg, double latDeg) {
        g.theta.push_back((90 - latDeg) * degToRad);
        g.phi.push_back(lonDeg * degToRad);
        g.nRealN = g.numNod = static_cast<int>(g.theta.size()) - 1;
        return g.numNod;
    }
    int element(int n1, int n2, int n3) {
        g.elementNodes.push_back({n1, n2, n3});
        g.elementLR.push_back(0);
        return g.numEl = static_cast<int>(g.elementNodes.size()) - 1;
    }
    // Dips in degrees as in a file: negative ones dip toward n4-n3.
    int fault(int n1, int n2, int n3, int n4, double dip1 = 90, double dip2 = 90) {
        auto held = [](double d) { return (d < 0 ? 180 + d : d) * degToRad; };
        g.faultNodes.push_back({n1, n2, n3, n4});
        g.faultDips.push_back({held(dip1), held(dip2)});
        g.faultOffset.push_back(0.0);
        g.faultLR.push_back(0);
        return g.nFl = static_cast<int>(g.faultNodes.size()) - 1;
    }
};

// The records a step wrote to unit 6 (each with its carriage control), the
// screen, and whether the step ended in a fatal stop.
struct StepOutput {
    std::vector<std::string> records;
    std::string screen;
    bool stopped = false;
};

template <class Step>
StepOutput runStep(Step step) {
    TestIo t("\n");
    const std::string unit6 = t.output(6, "unit6.txt");
    StepOutput out;
    try {
        step(t.io);
    } catch (const FatalStop&) {
        out.stopped = true;
    }
    const std::string text = readFile(unit6);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out.records.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out.screen = t.screen();
    return out;
}

// True when the stop paused for Enter, as every fatal stop does.
inline bool pausedForEnter(const StepOutput& out) {
    return out.screen.find("Press [Enter]..") != std::string::npos;
}

inline constexpr double earthRadius = 6371000.0;
inline constexpr double wedge = 15 * degToRad;

} // namespace lf::test
