#include "lib/pchip.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace lf::tools {

namespace {

int signOf(double v) { return (v > 0) - (v < 0); }

// The slope at an end, from the two end intervals (a three-point formula),
// kept to the sign of the first secant and from exceeding three times it when
// the data turn there.
double endSlope(double h0, double h1, double m0, double m1) {
    double d = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    if (signOf(d) != signOf(m0))
        d = 0.0;
    else if (signOf(m0) != signOf(m1) && std::fabs(d) > 3.0 * std::fabs(m0))
        d = 3.0 * m0;
    return d;
}

} // namespace

Pchip makePchip(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n < 2 || y.size() != n) throw std::invalid_argument("makePchip needs at least two points");
    for (std::size_t k = 1; k < n; ++k)
        if (!(x[k] > x[k - 1])) throw std::invalid_argument("makePchip needs strictly increasing x");

    std::vector<double> h(n - 1), m(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        h[k] = x[k + 1] - x[k];
        m[k] = (y[k + 1] - y[k]) / h[k];
    }
    std::vector<double> d(n, 0.0);
    if (n == 2) {
        d[0] = d[1] = m[0];
    } else {
        // Inside: 0 where the secants change sign or one is flat, otherwise the
        // weighted harmonic mean of the two secants, which keeps the cubic
        // within the monotone region of Fritsch and Carlson.
        for (std::size_t k = 1; k + 1 < n; ++k) {
            if (m[k - 1] * m[k] <= 0.0) continue;
            const double w1 = 2.0 * h[k] + h[k - 1], w2 = h[k] + 2.0 * h[k - 1];
            d[k] = (w1 + w2) / (w1 / m[k - 1] + w2 / m[k]);
        }
        d[0] = endSlope(h[0], h[1], m[0], m[1]);
        d[n - 1] = endSlope(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
    }
    return Pchip{std::move(x), std::move(y), std::move(d)};
}

double evaluate(const Pchip& p, double t) {
    const std::size_t n = p.x.size();
    std::size_t k = 0;
    while (k + 2 < n && t > p.x[k + 1]) ++k;
    // Cubic Hermite on [x_k, x_k+1] with s = (t - x_k)/h:
    // y = h00 y_k + h10 h d_k + h01 y_k+1 + h11 h d_k+1.
    const double h = p.x[k + 1] - p.x[k];
    const double s = (t - p.x[k]) / h;
    const double s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const double h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * p.y[k] + h10 * h * p.slope[k] + h01 * p.y[k + 1] + h11 * h * p.slope[k + 1];
}

} // namespace lf::tools
