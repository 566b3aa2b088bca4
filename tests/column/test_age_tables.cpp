// Labels of AgeThicknessTable.CommittedSourceIsWhatTheGeneratorWrites: e2e
#include "column/age_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_io.h"

namespace lf {
namespace {

// The table holds floats while the look-up works in double, so decimal expectations and stored
// values are checked with different tolerances.
TEST(AgeHeatFlowTable, InterpolatesTheSinglePrecisionValues) {
    EXPECT_EQ(ageHeatFlowTable[1].value, 0.3f);
    EXPECT_EQ(static_cast<double>(ageHeatFlowTable[1].value), 0.30000001192092896);
    const double f5 = ageHeatFlowTable[3].value;   // 0.1914 as stored
    EXPECT_EQ(ageHeatFlowTable[3].age, 5.0f);
    // Age 3.5 lies half way between ages 2 and 5, so the weight is 1.5 / 3 and the result about
    // 0.2457. The bound of 1e-7 leaves room for rounding the decimals to float; the next check
    // starts from the stored floats and can ask for 1e-15.
    EXPECT_NEAR(ageHeatFlow(3.5), 0.3 + (1.5 / 3) * (0.1914 - 0.3), 1e-7);
    EXPECT_NEAR(ageHeatFlow(3.5), double(0.3f) + 0.5 * (f5 - double(0.3f)), 1e-15);
    EXPECT_NEAR(ageHeatFlow(199.99), 0.0478, 1e-7);
    EXPECT_NEAR(ageHeatFlow(1.0), 0.3, 1e-7);
    EXPECT_NEAR(ageHeatFlow(185), 0.0478, 1e-7);
}

TEST(AgeThicknessTable, KnownRowsAreHeldExactly) {
    struct { int row; float age, thickness; } known[] = {
        {1, 0.074f, 45.523f},    {2, 0.588f, 45.648f},     {3, 1.087f, 45.827f},
        {10, 3.743f, 48.322f},   {25, 7.266f, 55.428f},    {50, 13.191f, 67.251f},
        {100, 27.654f, 89.346f}, {150, 45.681f, 108.592f}, {200, 69.195f, 120.202f},
        {250, 95.270f, 124.479f}, {300, 121.679f, 126.070f}, {350, 148.134f, 126.802f},
        {388, 168.248f, 127.065f}, {389, 200.0f, 127.05f},
    };
    // Both sides are floats written from decimal literals, so exact equality is the right test
    // here.
    for (const auto& k : known) {
        SCOPED_TRACE(k.row);
        EXPECT_EQ(ageThicknessTable[k.row].age, k.age);
        EXPECT_EQ(ageThicknessTable[k.row].value, k.thickness);
    }
}

// Neighbouring rows are compared in pairs. The pair 388 and 389 is checked after the loop instead,
// because its age step of 200 - 168.248 = 31.752 and its falling thickness would break the loop's
// bounds.
TEST(AgeThicknessTable, AgesRiseInSteadyStepsAndThicknessFollowsTheKnownRows) {
    for (int i = 1; i < ageThicknessRows - 1; ++i) {
        SCOPED_TRACE(i);
        const double step = double(ageThicknessTable[i + 1].age) - double(ageThicknessTable[i].age);
        EXPECT_GT(step, 0.19);
        EXPECT_LT(step, 0.535);
        // Shape-preserving: no overshoot, so the thickness never falls before
        // row 388, where the known rows start to fall.
        EXPECT_GE(ageThicknessTable[i + 1].value, ageThicknessTable[i].value);
    }
    EXPECT_LT(ageThicknessTable[389].value, ageThicknessTable[388].value);
    EXPECT_GT(ageThicknessTable[389].age, ageThicknessTable[388].age);
}

TEST(AgeThicknessTable, LookUp) {
    // At a row's own age the row's value; the first bracketing interval ends there.
    EXPECT_EQ(ageThickness(ageThicknessTable[150].age), double(108.592f));
    EXPECT_EQ(ageThickness(ageThicknessTable[389].age), double(127.05f));
    // Half way between two rows the linear look-up must return the mean of their thicknesses.
    const double mid = 0.5 * (double(ageThicknessTable[200].age) + double(ageThicknessTable[201].age));
    EXPECT_NEAR(ageThickness(mid),
                0.5 * (double(ageThicknessTable[200].value) + double(ageThicknessTable[201].value)), 1e-9);
    // Below the first row, at zero and at negative ages: the first row.
    for (double age : {0.05, 0.0, -3.0, 0.074})
        EXPECT_EQ(ageThickness(age), double(45.523f)) << age;
}

#ifdef LF_MAKE_AGE_TABLE
// Runs the generator into a temporary directory and compares its output with the committed source
// as text, so a hand edit of the table or a changed generator without a regenerated table fails.
TEST(AgeThicknessTable, CommittedSourceIsWhatTheGeneratorWrites) {
    test::TempDir dir;
    const std::string out = dir.file("table.cpp");
    test::RunSetup generator;
    generator.program = LF_MAKE_AGE_TABLE;
    const test::ExeResult r = test::runExe({out}, generator);
    // A failed run ends the test here, with the program's error text, before its output file is
    // read.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(out), test::readFile(std::string(LF_SOURCE_DIR) + "/src/column/age_thickness_table.cpp"));
}
#endif

} // namespace
} // namespace lf
