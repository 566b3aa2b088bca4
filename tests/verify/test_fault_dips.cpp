#include <gtest/gtest.h>

#include "verify/fault_dips.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

// A grid whose fault elements have the given dips, held in degrees from 0 to
// 180 (above 90: dipping toward n4-n3).
FiniteElementGrid faultsWithDips(const std::vector<std::pair<double, double>>& dips) {
    HandGrid h;
    for (std::size_t k = 0; k < dips.size(); ++k) {
        const double lon = static_cast<double>(k);
        const int a = h.node(lon, 0), b = h.node(lon, 1), c = h.node(lon, 1), d = h.node(lon, 0);
        h.fault(b, a, c, d);
        h.g.faultDips[h.g.nFl] = {dips[k].first * degToRad, dips[k].second * degToRad};
    }
    return h.g;
}

std::vector<std::string> classify(const std::vector<std::pair<double, double>>& dips) {
    const FiniteElementGrid g = faultsWithDips(dips);
    const StepOutput out = runStep([&](Units& io) { classifyFaultDips({io, 6}, g, wedge); });
    EXPECT_FALSE(out.stopped);
    return out.records;
}

const std::vector<std::string> closing{
    " SUCH ELEMENTS ARE INACCURATE AND NOT RECOMMENDED.",
    " PREFERABLY EACH ELEMENT SHOULD BE OF A SINGLE TYPE.",
    " (REMEMBER, DIP NEED NOT BE CONTINUOUS FROM ONE FAULT ELEMENT TO THE NEXT.)",
};

std::vector<std::string> caution(std::vector<std::string> body) {
    std::vector<std::string> lines{" ", " ", " CAUTION:"};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.insert(lines.end(), closing.begin(), closing.end());
    return lines;
}

TEST(FaultDips, ElementsOfASingleTypeAreSilent) {
    const std::vector<std::pair<double, double>> single{
        {90, 90},     // vertical
        {80, 100},    // both ends within 15 degrees of vertical, leaning apart
        {76, 104},    // the same near the limit
        {60, 45},     // shallow, leaning the same way
        {120, 150},   // shallow toward n4-n3 at both ends
        {105, 90},    // 15 degrees from vertical toward n4-n3: strike-slip, like the other end
    };
    EXPECT_TRUE(classify(single).empty());
    EXPECT_TRUE(classify({}).empty());
}

TEST(FaultDips, EachMixedElementGetsItsCautionInElementOrder) {
    // 60 and -60: points 3-5 strike-slip (3 of 7): free-slipping caution.
    // 70 and -70: points 2-6 strike-slip (5 of 7): strike-slip caution.
    // 80 and 60: one end each way: mixed-mode caution, whichever end it is.
    // 75 and 90: pi/2 held as 1.5707963267949 puts 75 degrees just beyond the
    // 15 degree wedge (105 degrees lies just inside it).
    std::vector<std::string> expected;
    auto add = [&](const std::vector<std::string>& c) { expected.insert(expected.end(), c.begin(), c.end()); };
    add(caution({" FAULT ELEMENT      2 HAS DIPS OF ", "   60.00 DEGREES, AND", "  -60.00 DEGREES",
                 " WHICH APPEAR TO MAKE IT FREE-SLIPPING.", " HOWEVER, THESE VALUES ARE SUCH THAT DIP-SLIP",
                 " IS PROHIBITED AT ONE OR MORE INTEGRATION POINTS."}));
    add(caution({" FAULT ELEMENT      3 HAS DIPS OF ", "   70.00 DEGREES, AND", "  -70.00 DEGREES",
                 " WHICH APPEAR TO MAKE IT STRIKE-SLIP.", " HOWEVER, THESE VALUES ARE SUCH THAT DIP-SLIP",
                 " IS PERMITTED AT ONE OR MORE INTEGRATION POINTS."}));
    add(caution({" FAULT ELEMENT      4 HAS DIPS OF ", "   80.00 DEGREES (STRIKE-SLIP ONLY)   ",
                 "   60.00 DEGREES (DIP SLIP IS ALLOWED)", " WHICH MAKES IT MIXED-MODE."}));
    add(caution({" FAULT ELEMENT      6 HAS DIPS OF ", "  -45.00 DEGREES (DIP SLIP IS ALLOWED)",
                 "  -85.00 DEGREES (STRIKE-SLIP ONLY)   ", " WHICH MAKES IT MIXED-MODE."}));
    add(caution({" FAULT ELEMENT      7 HAS DIPS OF ", "   75.00 DEGREES (DIP SLIP IS ALLOWED)",
                 "   90.00 DEGREES (STRIKE-SLIP ONLY)   ", " WHICH MAKES IT MIXED-MODE."}));
    EXPECT_EQ(classify({{90, 90}, {60, 120}, {70, 110}, {80, 60}, {45, 50}, {135, 95}, {75, 90}}), expected);
}

} // namespace
} // namespace lf::test
