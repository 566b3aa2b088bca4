#pragma once
// Capacities fixed at build time. Exceeding one is a fatal input error whose
// message names it.
namespace lf {

inline constexpr int maxNod = 20000;      // nodes
inline constexpr int maxEl = 30000;       // triangular continuum elements
inline constexpr int maxFEl = 6000;       // fault elements
inline constexpr int maxDOF = 2 * maxNod; // degrees of freedom
inline constexpr int mxStar = 10;         // nodes in one group of coincident nodes
inline constexpr int mxBn = 6000;         // perimeter nodes
inline constexpr int nDRef = 300;         // cells of the reference rise column

// Angles are held in radians and written in degrees with these factors. They
// are the program's own 15-digit values, not the nearest doubles to pi/180 and
// 180/pi: the positions in the log and the new grid are computed with them,
// and the exact factors would change the last digits written for some nodes.
// Keep them as they are.
inline constexpr double degToRad = 0.0174532925199433;
inline constexpr double radToDeg = 57.2957795130823;

} // namespace lf
