#include "column/squeez.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/run_errors.h"
#include "support/test_io.h"

namespace lf {
namespace {

constexpr double g = 9.8, dz = 1000, rhoH2O = 1030, rhoAst = 3200;

// A column made like the rise: 2.7 km of water, 5 km of crust at the
// surface temperature, a mantle of the asthenosphere's density.
struct RiseLike {
    Pair alphaT{3e-5, 0};
    Pair rhoBar{2800, rhoAst};
    Pair temLim{1000, 1500};
    Geotherm geoth = {273, 0, 0, 0, 999, 5, 0, 0};
    double elevation = -2700, zM = 5000;
};

// The parameters SQUEEZ and the rise take, with the surface temperature of
// the column's geotherm.
ParameterSet parametersOf(const Pair& alphaT, const Pair& rhoBar, const Pair& temLim, double tSurf,
                          double rhoAstOfCall = rhoAst) {
    ParameterSet p;
    p.alphaT = alphaT;
    p.rhoBar = rhoBar;
    p.temLim = temLim;
    p.tSurf = tSurf;
    p.rhoAst = rhoAstOfCall;
    p.rhoH2O = rhoH2O;
    p.gMean = g;
    p.oneKm = dz;
    return p;
}

// The rise is built from the parameters of the first call and kept.
double squeez(Units& io, RiseColumn& rise, const RiseLike& c, double U, double rhoAstOfCall = rhoAst) {
    const ParameterSet p = parametersOf(c.alphaT, c.rhoBar, c.temLim, c.geoth[0], rhoAstOfCall);
    if (!rise.built) rise = buildRiseColumn(p);
    return SQUEEZ(io, 6, rise, p, 0, c.elevation, c.geoth, c.zM, U);
}

TEST(Squeez, ColumnBuiltLikeTheRiseIsInBalanceAtEveryThickness) {
    test::TestIo t;
    RiseColumn rise;
    const RiseLike c;
    for (double U = 6000; U <= 290000; U += 1000) {
        SCOPED_TRACE(U);
        EXPECT_NEAR(squeez(t.io, rise, c, U), 0.0, 1e-3);
    }
    // Bases inside a cell end with a partial step.
    for (double U : {6000.5, 7300.0, 7999.999, 123456.7, 289999.9}) {
        SCOPED_TRACE(U);
        EXPECT_NEAR(squeez(t.io, rise, c, U), 0.0, 1e-3);
    }
}

TEST(Squeez, ReferenceColumnIsKeptFromTheFirstCall) {
    test::TestIo t;
    RiseColumn rise;
    const RiseLike c;
    squeez(t.io, rise, c, 50000);
    EXPECT_TRUE(rise.built);
    EXPECT_DOUBLE_EQ(rise.riseDensity[3], 0.7 * rhoH2O + 0.3 * (1 - 3e-5 * 273) * 2800);
    EXPECT_DOUBLE_EQ(rise.riseDensity[8], 0.3 * rhoAst + 0.7 * (1 - 3e-5 * 273) * 2800);
    // A later call with another asthenosphere density still compares with the
    // first rise, so the rise-like column stays balanced.
    EXPECT_NEAR(squeez(t.io, rise, c, 150000, 3300), 0.0, 1e-3);
}

TEST(Squeez, LandColumnShorterThanOneStepIsOnePartialStep) {
    test::TestIo t;
    RiseColumn rise;
    RiseLike c;
    c.elevation = 100;
    c.geoth[1] = 0.02;   // 20 K/km in the crust
    const double U = 500;
    const double rhoTop = (1 - 3e-5 * 273) * 2800, rhoBase = (1 - 3e-5 * (273 + 0.02 * U)) * 2800;
    // The base lies 400 m below sea level, in the rise's first cell (water).
    const double expected = 0.4 * g * dz * rhoH2O - g * U * 0.5 * (rhoTop + rhoBase);
    EXPECT_NEAR(squeez(t.io, rise, c, U), expected, 1e-6);
}

TEST(Squeez, ElevationZeroIsSeaFloorWithoutWater) {
    test::TestIo t;
    RiseColumn rise;
    RiseLike c;
    c.geoth[1] = 0.02;
    c.elevation = 0;
    const double atZero = squeez(t.io, rise, c, 100000);
    c.elevation = -1e-7;
    EXPECT_NEAR(atZero, squeez(t.io, rise, c, 100000), 0.1);
    // The land branch averages the denser surface rock into the first step.
    c.elevation = 1e-7;
    EXPECT_NEAR(squeez(t.io, rise, c, 100000) - atZero, -0.5 * 3e-5 * 2800 * 20 * g * dz, 1.0);
}

TEST(Squeez, ChemicalAnomalyOnLandLowersTheAnomalyByItsWeight) {
    test::TestIo t;
    RiseColumn rise;
    const Pair alphaT{3.1e-5, 3.1e-5}, rhoBar{2816, 3332}, temLim{1223, 1673};
    const double zM = 35000, U = 140000;
    const Geotherm geoth = {273, 0.025, -1.5e-7, 0, 273 + 0.025 * zM - 1.5e-7 * zM * zM, 0.012, -5e-9, 0};
    const double delta = 12.5;
    const ParameterSet p = parametersOf(alphaT, rhoBar, temLim, geoth[0]);
    rise = buildRiseColumn(p);
    const double d0 = SQUEEZ(t.io, 6, rise, p, 0, 1200, geoth, zM, U);
    const double d1 = SQUEEZ(t.io, 6, rise, p, delta, 1200, geoth, zM, U);
    EXPECT_NEAR(d1 - d0, -g * U * delta, 1e-6 * g * U * delta);
}

TEST(Squeez, BaseBelowTheReferenceColumnStopsTheRun) {
    const RiseLike c;
    {   // a base exactly at the bottom of the 300 cells is accepted and
        // compared with the rise's last boundary pressure
        test::TestIo t;
        RiseColumn rise;
        EXPECT_NEAR(squeez(t.io, rise, c, 300000 - 2700), 0.0, 1e-3);
    }
    struct { double elevation, U; const char* m; } cases[] = {
        {-10000, 290000.001, "       301"},
        {-2700, 310000, "       313"},
        {-1e30, 290000, "**********"},   // far too deep to count: asterisks, no overflow
    };
    for (const auto& k : cases) {
        test::TestIo t("\n");
        const std::string out = t.output(6, "unit6.txt");
        RiseColumn rise;
        RiseLike deep = c;
        deep.elevation = k.elevation;
        EXPECT_THROW(squeez(t.io, rise, deep, k.U), FatalStop);
        closeAll(t.io);
        EXPECT_EQ(test::readFile(out), std::string(" IN SUBPROGRAM SQUEEZ, PARAMETER nDRef \n"
                                                   "    MUST BE INCREASED TO AT LEAST ") + k.m + "\n");
        EXPECT_NE(t.screen().find("Press [Enter].."), std::string::npos);
    }
}

} // namespace
} // namespace lf
