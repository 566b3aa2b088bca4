// The .feg reader on an arbitrary file, then the verification and the writer
// on every grid that it accepts. A grid handed on must be consistent: counts
// within the capacities, arrays of their counts, node indices in range, finite
// positions off the poles, dips in [0, pi], offsets finite and not negative.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/capacities.h"
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "fuzz_io.h"
#include "grid/grid_reader.h"
#include "grid/grid_writer.h"
#include "verify/verify_grid.h"

namespace {

using lf::fuzz::finding;
using lf::fuzz::requireFinite;

// Colatitudes of the nodes allowed: latitudes within 89.99 degrees.
constexpr double thetaLow = 0.0099 * lf::degToRad, thetaHigh = 179.9901 * lf::degToRad;

// Called after the read and again after the verification, so the positions handed to the writer
// have met the same limits twice. Nodes are numbered from 1, so slot 0 of the arrays is never
// looked at.
void checkPositions(const lf::FiniteElementGrid& g) {
    for (int i = 1; i <= g.numNod; ++i) {
        const auto k = static_cast<std::size_t>(i);
        requireFinite(g.phi[k], "a longitude");
        requireFinite(g.theta[k], "a colatitude");
        // Latitude 89.99 is colatitude 0.01 degrees, just above the 0.0099 limit, so rounding in
        // the conversion to radians does not raise a finding. The exact poles, 0 and 180 degrees,
        // fail.
        if (!(g.theta[k] > thetaLow && g.theta[k] < thetaHigh)) finding("a node on or beyond a pole");
    }
}

// The order matters: counts are checked first, then array sizes against those counts, then
// contents. A finding aborts the process, so the later loops can index the arrays without bounds
// checks of their own.
void checkGrid(const lf::FiniteElementGrid& g, const lf::NodalFields& nf) {
    // Must come before the casts to size_t below, where a count of -5 would turn into a huge array
    // size.
    if (g.numNod < 0 || g.nRealN < 0 || g.nFakeN < 0 || g.N1000 < 0 || g.numEl < 0 || g.nFl < 0)
        finding("a negative count");
    if (g.numNod != g.nRealN + g.nFakeN || g.nRealN > g.N1000) finding("inconsistent node counts");
    // Each real node counts twice against maxDOF; fake nodes do not count there.
    if (g.numNod > lf::maxNod || g.numEl > lf::maxEl || g.nFl > lf::maxFEl || 2 * g.nRealN > lf::maxDOF)
        finding("a count beyond its capacity");
    if (!g.brief || g.title.size() != 80) finding("brief or title not as read");
    // Arrays carry an extra slot 0 so that numbers from 1 index them directly: 12 nodes need
    // arrays of 13.
    const auto nodes = static_cast<std::size_t>(g.numNod) + 1;
    const auto els = static_cast<std::size_t>(g.numEl) + 1;
    const auto fls = static_cast<std::size_t>(g.nFl) + 1;
    if (g.theta.size() != nodes || g.phi.size() != nodes || nf.ELEV.size() != nodes ||
        nf.dQdTdA.size() != nodes || nf.cooling_curvature.size() != nodes)
        finding("node arrays not of the node count");
    if (g.elementNodes.size() != els || g.elementLR.size() != els) finding("element arrays not of the count");
    if (g.faultNodes.size() != fls || g.faultDips.size() != fls || g.faultOffset.size() != fls ||
        g.faultLR.size() != fls)
        finding("fault arrays not of the count");
    checkPositions(g);
    for (std::size_t k = 1; k < nodes; ++k) {
        requireFinite(nf.ELEV[k], "an elevation");
        requireFinite(nf.dQdTdA[k], "a heat-flow");
        if (nf.dQdTdA[k] < 0) finding("a negative heat-flow");
    }
    for (std::size_t e = 1; e < els; ++e)
        for (const int c : g.elementNodes[e])
            if (c < 1 || c > g.numNod) finding("an element corner outside the nodes");
    // Starting from 0 means a grid without faults must report a greatest offset of 0.
    double greatest = 0;
    for (std::size_t f = 1; f < fls; ++f) {
        for (const int c : g.faultNodes[f])
            if (c < 1 || c > g.numNod) finding("a fault node outside the nodes");
        for (const double d : g.faultDips[f]) {
            requireFinite(d, "a dip");
            if (!(d >= 0 && d <= 3.14159265358979324)) finding("a dip outside 0..pi");
        }
        requireFinite(g.faultOffset[f], "a fault offset");
        if (g.faultOffset[f] < 0) finding("a negative fault offset");
        greatest = std::fmax(greatest, g.faultOffset[f]);
    }
    // An exact comparison is right, since the maximum is one of the stored offsets and not a
    // computed value: offsets 0, 2.5 and 1 must give 2.5.
    if (greatest != g.greatestFaultOffset) finding("greatestFaultOffset is not the largest offset");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lf::fuzz::ProgramFloatingPointMode mode;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    lf::fuzz::FuzzIo f;
    f.input(2, file);
    lf::FiniteElementGrid g;
    lf::NodalFields nf;
    // Unit 2 must be the one filled through f.input above. An input that does not complete the
    // read ends here without a finding, as g and nf may then be only partly filled.
    if (!lf::fuzz::completes(
            [&] { lf::readGrid(f.io, 2, 6, lf::maxDOF, lf::maxEl, lf::maxFEl, lf::maxNod, g, nf); }))
        return 0;
    checkGrid(g, nf);
    if (!lf::fuzz::completes([&] { lf::verifyGridTopology({f.io, 6}, g, 6.371e6, 15.0 * lf::degToRad); }))
        return 0;
    checkPositions(g);
    // The name has to be registered before writeGrid runs on unit 14. Nothing follows the write,
    // so its result is not looked at.
    f.output(14, "out.feg");
    lf::fuzz::completes([&] { lf::writeGrid(f.io, 14, g, nf); });
    return 0;
}
