#pragma once
// Lattices for the dataset readers' tests: coordinates in steps, and values
// that vary from cell to cell with missing ones scattered among them.
#include <cmath>
#include <limits>
#include <vector>

namespace lf::test {

// n coordinates from first, step apart.
inline std::vector<double> steps(double first, double step, int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(first + k * step);
    return v;
}

// A value for every (lat, lon), latitudes slowest: every 11th the fill value,
// every 17th NaN (not for small types, which stay within 8 and 16 bits).
inline std::vector<double> varyingValues(const std::vector<double>& lat, const std::vector<double>& lon, bool small,
                                         double fill) {
    std::vector<double> values;
    int k = 0;
    for (const double la : lat)
        for (const double lo : lon) {
            ++k;
            double v = small ? std::fmod(std::fabs(lo * 3 + la * 7), 100.0) - 40 : 1000 + 7.25 * lo - 3.5 * la + 0.01 * lo * la;
            if (k % 11 == 0) v = fill;
            if (k % 17 == 0 && !small) v = std::numeric_limits<double>::quiet_NaN();
            values.push_back(v);
        }
    return values;
}

} // namespace lf::test
