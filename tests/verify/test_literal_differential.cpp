// The indexed verification against the plain scans, over many generated
// grids, valid and spoiled at random: the same records on unit 6, the same
// stop, and bit for bit the same node positions afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "lib/grid_generator.h"
#include "verify/angular_distance.h"
#include "verify/literal_verify.h"
#include "verify/perimeter.h"
#include "verify/verify_grid.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

using tools::PatchOptions;

struct Rng {
    std::mt19937_64 engine;
    explicit Rng(std::uint64_t seed) : engine(seed) {}
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine); }
    bool chance(double p) { return real(0, 1) < p; }
};

FiniteElementGrid baseGrid(Rng& rng) {
    const int kind = rng.pick(0, 5);
    if (kind == 0) {
        tools::ShellOptions o;
        o.frequency = rng.pick(3, 6);
        return tools::makeGlobalShell(o).grid;
    }
    PatchOptions o;
    o.columns = rng.pick(6, 16);
    o.rows = rng.pick(3, 10);
    o.lonMin = rng.real(-60, 60);
    o.lonMax = o.lonMin + rng.real(2, 20);
    o.latMin = rng.real(-60, 50);
    o.latMax = o.latMin + rng.real(2, 20);
    if (kind >= 2) o.faultLines = rng.pick(1, std::min(4, o.columns - 2));
    // Gaps at the fault ends: none, within the walk's tolerance, beyond it.
    const double gaps[] = {0, 0.00003, 0.0001, 0.001, 0.01};
    o.gap = gaps[rng.pick(0, 4)];
    if (kind == 4) {   // across the date line, longitudes east of it held negative
        o.lonMin = rng.real(170, 179);
        o.lonMax = o.lonMin + rng.real(3, 10);
        o.wrapLongitudes = true;
    }
    if (kind == 5) {   // one fault line on the meridian 0, where longitudes change sign
        o.columns = 2 * rng.pick(3, 7) + 1;
        o.lonMax = 0.5 * (o.columns - 1) * rng.real(0.2, 1.5);
        o.lonMin = -o.lonMax;
        o.faultLines = 1;
        o.gap = gaps[rng.pick(2, 4)];
    }
    return tools::makeRegionalPatch(o).grid;
}

void removeElement(FiniteElementGrid& g, int e) {
    g.elementNodes.erase(g.elementNodes.begin() + e);
    g.elementLR.erase(g.elementLR.begin() + e);
    --g.numEl;
}

void appendShifted(FiniteElementGrid& g, const FiniteElementGrid& b, double dPhi) {
    const int offset = g.numNod;
    for (int i = 1; i <= b.numNod; ++i) {
        g.theta.push_back(b.theta[i]);
        g.phi.push_back(b.phi[i] + dPhi);
    }
    g.numNod = g.nRealN = offset + b.numNod;
    for (int e = 1; e <= b.numEl; ++e) {
        auto n = b.elementNodes[e];
        for (int& v : n) v += offset;
        g.elementNodes.push_back(n);
        g.elementLR.push_back(0);
    }
    g.numEl += b.numEl;
}

// Random damage, several kinds at once at times.
void spoil(FiniteElementGrid& g, Rng& rng) {
    if (rng.chance(0.15))   // removed elements: holes, notches, orphans
        for (int k = rng.pick(1, 3); k > 0 && g.numEl > 2; --k) removeElement(g, rng.pick(1, g.numEl));
    if (rng.chance(0.1))    // flipped elements
        for (int k = rng.pick(1, 2); k > 0; --k) {
            auto& n = g.elementNodes[rng.pick(1, g.numEl)];
            std::swap(n[1], n[2]);
        }
    if (rng.chance(0.1)) appendShifted(g, g, rng.real(0.5, 1.5));   // two regions
    if (rng.chance(0.1)) {   // a collapsed element, two of its corners one node
        const int e = rng.pick(1, g.numEl);
        auto& n = g.elementNodes[e];
        n[rng.pick(0, 2)] = n[rng.pick(0, 2)];
        if (rng.chance(0.3)) n = {n[0], n[0], n[0]};   // or all three
        if (rng.chance(0.5)) {   // and a copy of it: each holds both directions of a side
            g.elementNodes.push_back(g.elementNodes[e]);
            g.elementLR.push_back(0);
            ++g.numEl;
        }
    }
    if (g.nFl > 0 && rng.chance(0.1)) {
        // A stray fault element, numbered first, whose far side runs along
        // another's near side: the first fault element along that side is
        // found through the far side.
        const auto f = g.faultNodes[rng.pick(1, g.nFl)];
        g.faultNodes.insert(g.faultNodes.begin() + 1, {rng.pick(1, g.numNod), rng.pick(1, g.numNod), f[0], f[1]});
        g.faultDips.insert(g.faultDips.begin() + 1, {verifyPi / 2, verifyPi / 2});
        g.faultOffset.insert(g.faultOffset.begin() + 1, 0.0);
        g.faultLR.insert(g.faultLR.begin() + 1, 0);
        ++g.nFl;
    }
    if (g.nFl > 0 && rng.chance(0.15)) {
        // Continuum on one side of a fault element only: the elements at its
        // far-side nodes removed, so its far side lies on the perimeter.
        const auto f = g.faultNodes[rng.pick(1, g.nFl)];
        for (int e = g.numEl; e >= 1 && g.numEl > 2; --e)
            for (int n : g.elementNodes[e])
                if (n == f[2] || n == f[3]) {
                    removeElement(g, e);
                    break;
                }
    }
    if (g.nFl > 0 && rng.chance(0.2)) {
        // A removed fault element: its ends no longer merge, and the sides
        // along it face nothing.
        const int f = rng.pick(1, g.nFl);
        g.faultNodes.erase(g.faultNodes.begin() + f);
        g.faultDips.erase(g.faultDips.begin() + f);
        g.faultOffset.erase(g.faultOffset.begin() + f);
        g.faultLR.erase(g.faultLR.begin() + f);
        --g.nFl;
    }
    if (g.nFl > 0 && rng.chance(0.4)) {
        // Coincident clusters: move a few nodes close to fault ends, some
        // within the gathering radius, some just outside, some beyond the
        // group capacity.
        for (int c = rng.pick(1, 3); c > 0; --c) {
            const auto& f = g.faultNodes[rng.pick(1, g.nFl)];
            const int a = f[rng.pick(0, 1)];
            const double scale = std::fabs(g.phi[f[3]] - g.phi[f[0]]) + 1e-7;
            for (int k = rng.pick(1, 11); k > 0; --k) {
                const int n = rng.pick(1, g.numNod);
                g.theta[n] = g.theta[a] + scale * rng.real(-0.15, 0.15);
                g.phi[n] = g.phi[a] + scale * rng.real(-0.15, 0.15);
            }
        }
    }
    if (rng.chance(0.2))    // jitter about the walk's tolerance
        for (int k = rng.pick(1, 5); k > 0; --k) {
            const int n = rng.pick(1, g.numNod);
            g.phi[n] += rng.real(-2e-6, 2e-6);
            g.theta[n] += rng.real(-2e-6, 2e-6);
        }
    if (g.nFl > 0 && rng.chance(0.1)) {   // a fault end nudged across the date line
        const int n = g.faultNodes[rng.pick(1, g.nFl)][0];
        g.phi[n] += g.phi[n] > 0 ? -verifyTwoPi : verifyTwoPi;
    }
    if (g.nFl > 0 && rng.chance(0.1)) {   // mixed dips
        g.faultDips[rng.pick(1, g.nFl)] = {rng.real(0, verifyPi), rng.real(0, verifyPi)};
    }
}

std::string outcome(const StepOutput& out) {
    if (!out.stopped) return out.records.empty() ? "passed" : "passed with cautions";
    for (const auto& r : out.records) {
        if (r.find("REAL NODES") != std::string::npos) return "orphans";
        if (r.find("mxStar") != std::string::npos) return "mxStar";
        if (r.find("COLATITUDE") != std::string::npos) return "pole";
        if (r.find("DISTORTED") != std::string::npos) return "distortion";
        if (r.find("SIMPLY-CONNECTED") != std::string::npos) return "two loops";
        if (r.find("CONTINUE") != std::string::npos) return "dead end";
    }
    return "other";
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(LiteralDifferential, IndexedVerificationMatchesThePlainScans) {
    Rng rng(20231210);
    std::map<std::string, int> outcomes;
    int merged = 0, wrappedMerge = 0;
    for (int round = 0; round < 500; ++round) {
        FiniteElementGrid g = baseGrid(rng);
        if (round % 5 != 0) spoil(g, rng);   // every fifth grid is left valid
        FiniteElementGrid fast = g, literal = g;
        const StepOutput a = runStep([&](Units& io) { verifyGridTopology({io, 6}, fast, earthRadius, wedge); });
        const StepOutput b = runStep([&](Units& io) { literalVerifyGridTopology(io, literal, earthRadius, wedge, 6); });
        ASSERT_EQ(a.stopped, b.stopped) << "round " << round;
        ASSERT_EQ(a.records, b.records) << "round " << round;
        ASSERT_TRUE(sameBits(fast.theta, literal.theta)) << "round " << round;
        ASSERT_TRUE(sameBits(fast.phi, literal.phi)) << "round " << round;
        ++outcomes[outcome(a)];
        if (!sameBits(fast.phi, g.phi) || !sameBits(fast.theta, g.theta)) ++merged;
        for (int i = 1; i <= g.numNod; ++i)
            if (fast.phi[i] != g.phi[i] && std::fabs(fast.phi[i] - g.phi[i]) > 3) {
                ++wrappedMerge;
                break;
            }
    }
    for (const auto& [name, count] : outcomes) std::printf("  %-22s %4d grids\n", name.c_str(), count);
    std::printf("  %-22s %4d grids\n  %-22s %4d grids\n", "positions merged", merged, "merged across 180", wrappedMerge);
    // The cases must reach every step; the walk's dead ends, which the earlier
    // steps mostly forestall, are exercised by the walk alone below.
    for (const char* name : {"passed", "passed with cautions", "orphans", "mxStar", "distortion", "two loops"})
        EXPECT_GT(outcomes[name], 0) << name;
    EXPECT_GT(merged, 50);
    EXPECT_GT(wrappedMerge, 0);
}

TEST(LiteralDifferential, PerimeterWalkOnItsOwnMatchesThePlainScans) {
    // The walk alone on spoiled grids, without the earlier steps that would
    // stop most of them first: flipped elements, unmerged gaps and jitter
    // about the tolerance reach every turn of the walk.
    Rng rng(7);
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 400; ++round) {
        FiniteElementGrid g = baseGrid(rng);
        spoil(g, rng);
        for (int k = rng.pick(0, 6); k > 0; --k) {
            const int n = rng.pick(1, g.numNod);
            g.phi[n] += rng.real(-3e-6, 3e-6);
        }
        const StepOutput a = runStep([&](Units& io) { Square({io, 6}, g); });
        const StepOutput b = runStep([&](Units& io) { literalSquare(io, g, 6); });
        ASSERT_EQ(a.stopped, b.stopped) << "round " << round;
        ASSERT_EQ(a.records, b.records) << "round " << round;
        ++outcomes[outcome(a)];
    }
    for (const auto& [name, count] : outcomes) std::printf("  %-22s %4d grids\n", name.c_str(), count);
    for (const char* name : {"passed", "two loops", "dead end"}) EXPECT_GT(outcomes[name], 10) << name;
}

} // namespace
} // namespace lf::test
