#pragma once
#include <cmath>

#include "common/finite_element_grid.h"

namespace lf {

// The constants of the angle arithmetic of the verification, cut to 15
// digits as the program has always had them (verifyPi is below the double
// nearest pi). They decide the longitude wrap and the colatitude range of the
// checks; the exact value would move which nodes count as coincident or out of
// range at the very edge, and so which grids are refused. Keep them.
inline constexpr double verifyPi = 3.14159265358979;
inline constexpr double verifyTwoPi = 6.28318530717959;

// Angular distance on the unit sphere between nodes p and q (radians), on the
// local flat approximation at p:
//   dTheta = theta(p) - theta(q)
//   dPhi   = phi(p) - phi(q), brought once into -pi..pi
//   d      = sqrt(dTheta**2 + (sin(theta(p)) * dPhi)**2)
// Only the colatitude of p scales the longitude difference, so the distance is
// not symmetric. Every search of the verification uses this one formula, so
// that the indexed searches and their plain scans agree bit for bit.
inline double angularDistance(const FiniteElementGrid& g, int p, int q) {
    const double dTheta = g.theta[p] - g.theta[q];
    double dPhi = g.phi[p] - g.phi[q];
    if (dPhi > verifyPi) dPhi -= verifyTwoPi;
    if (dPhi < -verifyPi) dPhi += verifyTwoPi;
    const double across = std::sin(g.theta[p]) * dPhi;
    return std::sqrt(dTheta * dTheta + across * across);
}

} // namespace lf
