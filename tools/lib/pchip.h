#pragma once
#include <vector>

namespace lf::tools {

// A shape-preserving piecewise cubic Hermite interpolant (Fritsch and
// Carlson): through the points (x[k], y[k]), x strictly increasing, with
// slopes chosen so that it never overshoots the data - it is monotone wherever
// the data are and flat at every local extremum of the data.
struct Pchip {
    std::vector<double> x, y, slope;
};

// Builds the interpolant; needs at least two points.
Pchip makePchip(std::vector<double> x, std::vector<double> y);

// Its value at t (extrapolated with the end cubics outside x[0]..x[n-1]).
double evaluate(const Pchip& p, double t);

} // namespace lf::tools
