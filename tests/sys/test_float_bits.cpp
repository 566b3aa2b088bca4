/*
 * Checks that doubles and floats are classified correctly from their bits, and that floating-point
 * traps can be held off for a scope and come back afterwards. The first two tests run tables of
 * values against their expected classes. The other two switch traps on with TrapsOn, overflow or
 * divide by zero inside a hold, and then look at the traps and flags that remain. Traps and flags
 * are state of the running thread, so the order of clearing, enabling and restoring matters
 * throughout. feenableexcept and its relatives are GNU extensions.
 */
#include "sys/float_bits.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>

#include "sys/held_traps.h"

namespace lf::sys {
namespace {

using L = std::numeric_limits<double>;

TEST(FloatBits, EveryClassOfDoubleIsToldFromItsBitsWithoutRaisingAnything) {
    struct Case {
        const char* name;
        double v;
        bool finite, nan, infinite, normalOrZero, sign;
    };
    // All exponent bits set means infinity when the fraction is zero and NaN otherwise:
    // 0x7FF0000000000001 differs from infinity by its last bit alone. With all exponent bits
    // clear, a nonzero fraction is a denormal, and 0x000FFFFFFFFFFFFF is the largest, one step
    // below L::min().
    const Case cases[] = {
        {"zero", 0.0, true, false, false, true, false},
        {"negative zero", -0.0, true, false, false, true, true},
        {"one", 1.0, true, false, false, true, false},
        {"smallest normal, negative", -L::min(), true, false, false, true, true},
        {"largest", L::max(), true, false, false, true, false},
        {"smallest denormal", L::denorm_min(), true, false, false, false, false},
        {"largest denormal", std::bit_cast<double>(0x000FFFFFFFFFFFFFull), true, false, false, false, false},
        {"negative denormal", -L::denorm_min(), true, false, false, false, true},
        {"infinity", L::infinity(), false, false, true, false, false},
        {"negative infinity", -L::infinity(), false, false, true, false, true},
        {"quiet NaN", L::quiet_NaN(), false, true, false, false, false},
        {"negative quiet NaN", std::bit_cast<double>(0xFFF8000000000000ull), false, true, false, false, true},
        {"signalling NaN", std::bit_cast<double>(0x7FF0000000000001ull), false, true, false, false, false},
        {"NaN with a payload", std::bit_cast<double>(0x7FF4000000abcdefull), false, true, false, false, false},
    };
    // A comparison of a signalling NaN would raise the invalid operation: the
    // flags after the tests show that none was made.
    const HeldTraps held;
    // Cleared after the hold begins and just before the loop, so any flag found at the end was
    // raised by the calls under test.
    std::feclearexcept(FE_ALL_EXCEPT);
    for (const Case& c : cases) {
        EXPECT_EQ(isFinite(c.v), c.finite) << c.name;
        EXPECT_EQ(isNaN(c.v), c.nan) << c.name;
        EXPECT_EQ(isInfinite(c.v), c.infinite) << c.name;
        EXPECT_EQ(isNormalOrZero(c.v), c.normalOrZero) << c.name;
        EXPECT_EQ(signBit(c.v), c.sign) << c.name;
    }
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST(FloatBits, FloatsAreToldFromTheirOwnBits) {
    using F = std::numeric_limits<float>;
    struct Case {
        float v;
        bool finite, infinite;
    };
    // A NaN is neither finite nor infinite, so its rows expect false twice. 0x7F800001 has all
    // eight exponent bits set and a fraction of 1.
    const Case cases[] = {{0.0f, true, false},           {-F::max(), true, false},
                          {F::denorm_min(), true, false}, {F::infinity(), false, true},
                          {-F::infinity(), false, true},  {F::quiet_NaN(), false, false},
                          {std::bit_cast<float>(0x7F800001u), false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isFinite(c.v), c.finite) << c.v;
        EXPECT_EQ(isInfinite(c.v), c.infinite) << c.v;
    }
}

// The traps of the run are on around each case; a trapped operation inside
// the hold would end the test with SIGFPE.
struct TrapsOn {
    TrapsOn() {
        // Flags are cleared before the traps go on, since some units, x87 among them, trap on the
        // next operation when an enabled exception is already flagged.
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    }
    ~TrapsOn() {
        fedisableexcept(FE_ALL_EXCEPT);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
};

// volatile keeps the compiler from working out the results beforehand, so the operations really
// run inside the hold. 1e300 squared is 1e600, far above the largest double of about 1.8e308.
volatile double huge = 1e300, zero = 0.0;

TEST(HeldTraps, AnOverflowInsideIsAnAnswerAndTheTrapsAndFlagsComeBackAsTheyWere) {
    const TrapsOn traps;
    // FE_INEXACT is not among the exceptions TrapsOn enables, so raising it here sets the flag
    // without a signal.
    std::feraiseexcept(FE_INEXACT);   // raised before the hold: kept
    const double inf = withTrapsHeld([] { return huge * huge; });
    EXPECT_TRUE(isInfinite(inf));
    const double quotient = withTrapsHeld([] { return 1.0 / zero; });
    EXPECT_TRUE(isInfinite(quotient));
    EXPECT_EQ(fegetexcept(), FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    // An overflow raises FE_INEXACT as well, but that flag was already up before the hold, so only
    // the other two can show a leak.
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO), 0) << "a flag raised in the hold survived it";
    EXPECT_NE(std::fetestexcept(FE_INEXACT), 0) << "a flag raised before the hold was lost";
}

TEST(HeldTraps, AnExceptionLeavingTheHoldRestoresTheTraps) {
    const TrapsOn traps;
    try {
        const HeldTraps held;
        EXPECT_EQ(fegetexcept(), 0);
        // The overflow flag is already up when the throw happens. Unwinding destroys held before
        // the handler is entered, so traps and flags are restored by the time they are checked
        // below.
        if (isInfinite(huge * huge)) throw 1;
    } catch (int) {
    }
    EXPECT_EQ(fegetexcept(), FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
}

} // namespace
} // namespace lf::sys
