#pragma once
// The fixed limits of a run. None is read from a file; all are shown in the
// limits block at the start of the run and handed to the column model.
namespace lf {

inline constexpr double hfMinConst = 0.0;     // W/m**2, constant term of the lower heat-flow limit
inline constexpr double hfMinSlope = 0.0;     // W/m**2 per m of elevation
inline constexpr double hfMax = 0.300;        // W/m**2, upper limit on heat-flow
inline constexpr double zMMin = 6570.0;       // m, lower limit on crustal thickness
inline constexpr double zMMax = 75000.0;      // m, upper limit on crustal thickness
inline constexpr double zLMax = 400000.0;     // m, upper limit on crust plus mantle lithosphere
inline constexpr double chemMax = 50.0;       // kg/m**3, limit of the chemical density anomaly

// An age of the seafloor (Ma) at or above this marks seafloor of unknown age
// (or land): such ages are never averaged into a sample.
inline constexpr double unknownSeafloorAge = 200.0;

// The lower heat-flow limit at an elevation (m).
inline double heatFlowLowerLimit(double elevation) { return hfMinConst + hfMinSlope * elevation; }

// A heat-flow raised to the lower limit at its elevation, then lowered to
// hfMax (a NaN ends at the lower limit).
inline double heatFlowWithinLimits(double q, double elevation) {
    const double lower = heatFlowLowerLimit(elevation);
    q = q > lower ? q : lower;
    return q < hfMax ? q : hfMax;
}

} // namespace lf
