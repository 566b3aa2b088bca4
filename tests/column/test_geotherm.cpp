#include "column/geotherm.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lf {
namespace {

const Pair conduc{2.7, 3.2}, radio{1.0E-6, 3.0E-8};
constexpr double T0 = 273, Ta = 1600;

double baseTemperature(const CooledGeotherm& g) {
    return g.geoth[4] + g.geoth[5] * g.tL + g.geoth[6] * g.tL * g.tL;
}

TEST(CoolGeotherm, WorkedExamples) {
    struct {
        const char* what;
        double q, zM, tL;
        double qOut, tLOut, curvature;
        double tLTolerance;
        bool zeroGradientAtBase;
    } cases[] = {
        {"cooling thins the mantle lithosphere", 0.1, 7000, 100000, 0.1, 80921, 3.219e-7, 1.0, true},
        {"cooling without thinning", 0.06, 35000, 150000, 0.06, 150000, 1.697e-8, 0.0, false},
        {"hot crust: heat-flow lowered, then thinned", 0.15, 35000, 100000, 0.11987, 34572, 0, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CooledGeotherm g = coolGeotherm(c.q, c.zM, c.tL, 0.0, conduc, radio, T0, Ta);
        EXPECT_NEAR(g.q, c.qOut, 1e-5);
        EXPECT_NEAR(g.tL, c.tLOut, c.tLTolerance);
        if (c.curvature != 0) {
            EXPECT_NEAR(g.coolingCurvature, c.curvature, 0.001 * c.curvature);
        }
        // The cooled geotherm ends on the base isotherm, and is continuous at the Moho.
        EXPECT_NEAR(baseTemperature(g), Ta, 1e-8);
        const double tMoho = g.geoth[0] + g.geoth[1] * c.zM + g.geoth[2] * c.zM * c.zM;
        EXPECT_DOUBLE_EQ(tMoho, g.geoth[4]);
        EXPECT_EQ(g.geoth[3], 0.0);
        EXPECT_EQ(g.geoth[7], 0.0);
        if (c.zeroGradientAtBase) {
            EXPECT_NEAR(g.geoth[5] + 2 * g.geoth[6] * g.tL, 0.0, 1e-12);
        }
        // Both quadratic terms carry the same change, -0.5 * curvature.
        EXPECT_NEAR(g.geoth[2] - (-radio[0] / (2 * conduc[0])), -0.5 * g.coolingCurvature, 1e-20);
        EXPECT_NEAR(g.geoth[6] - (-radio[1] / (2 * conduc[1])), -0.5 * g.coolingCurvature, 1e-20);
    }
    // The hot crust: the Moho is at Ta with the lowered heat-flow.
    const CooledGeotherm hot = coolGeotherm(0.15, 35000, 100000, 0.0, conduc, radio, T0, Ta);
    EXPECT_NEAR(T0 + hot.q / 2.7 * 35000 - 1.0E-6 / 5.4 * 35000.0 * 35000.0, Ta, 1e-9);
}

TEST(CoolGeotherm, SteadyGeothermOnTheIsothermNeedsNoCooling) {
    // No heat production, 1 K/m in both layers: the base at 1024 m is at 1024 K.
    const CooledGeotherm g = coolGeotherm(1.0, 256, 768, 0.0, Pair{1, 1}, Pair{0, 0}, 0, 1024);
    EXPECT_EQ(g.coolingCurvature, 0.0);
    EXPECT_EQ(g.tL, 768);
    EXPECT_EQ(g.q, 1.0);
}

TEST(CoolGeotherm, LoweredHeatFlowIsHeldToTheLimits) {
    // A base isotherm colder than the steady crust without any heat-flow
    // (273 K less 166.7 K of heat production at a 30 km Moho) asks for a
    // negative heat-flow, held at 0; the geotherm then misses the isotherm.
    const CooledGeotherm g = coolGeotherm(0.05, 30000, 50000, 0.0, conduc, radio, T0, 50);
    EXPECT_EQ(g.q, 0.0);
    EXPECT_GT(std::fabs(baseTemperature(g) - 50), 20.0);
}

} // namespace
} // namespace lf
