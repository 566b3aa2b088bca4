#include "datasets/registration.h"

#include <algorithm>
#include <cmath>

#include "datasets/shortest_number.h"

namespace lf {
namespace {

// Coordinates are often stored as float: a whole degree is told to a
// hundredth of the spacing, far finer than the half spacing that parts the
// two registrations and far coarser than a float's rounding.
bool wholeDegree(double x, double step) {
    const double tolerance = std::max(0.01 * std::fabs(step), 1e-9);
    return std::fabs(x - std::nearbyint(x)) <= tolerance;
}

struct AxisFacts {
    bool edgesWhole = false, nodesWhole = false;
    double lowEdge = 0, highEdge = 0;
};

// Coordinates are numbers of degrees within 1e4 (the readers refuse others):
// nothing here can overflow.
AxisFacts factsOf(const Spacing& s) {
    AxisFacts f;
    const double lo = std::min(s.first, s.last), hi = std::max(s.first, s.last), half = std::fabs(s.step) / 2;
    f.lowEdge = lo - half;
    f.highEdge = hi + half;
    f.edgesWhole = s.step != 0.0 && wholeDegree(f.lowEdge, s.step) && wholeDegree(f.highEdge, s.step);
    f.nodesWhole = wholeDegree(lo, s.step) && wholeDegree(hi, s.step);
    return f;
}

std::string rangeText(const char* what, const Spacing& s) {
    return std::string(what) + " " + shortestNumber(std::min(s.first, s.last)) + " to " +
           shortestNumber(std::max(s.first, s.last)) + " by " + shortestNumber(std::fabs(s.step));
}

} // namespace

Registration registrationOf(const Spacing& lat, const Spacing& lon, std::optional<double> nodeOffset) {
    const AxisFacts la = factsOf(lat), lo = factsOf(lon);
    const bool polesBound = la.edgesWhole && std::nearbyint(la.lowEdge) == -90.0 && std::nearbyint(la.highEdge) == 90.0;
    const bool cells = la.edgesWhole && lo.edgesWhole && (!la.nodesWhole || !lo.nodesWhole || polesBound);
    const std::string coordinates = "the coordinates (" + rangeText("latitudes", lat) + ", " + rangeText("longitudes", lon) + ")";
    Registration r;
    r.label = cells ? "pixel" : "gridline";
    if (!nodeOffset) return r;
    if (*nodeOffset == 1.0) {
        r.label = "pixel";
        if (!cells)
            r.check = "the global attribute node_offset = 1 says the values stand for cells (pixel registration), but " +
                      coordinates + " do not stand half a spacing inside whole degrees: taken as pixel, as node_offset says";
    } else if (*nodeOffset == 0.0 && cells) {
        r.check = "the global attribute node_offset = 0 says gridline registration, but " + coordinates +
                  " stand half a spacing inside whole degrees, as the centres of cells do: taken as pixel";
    }
    return r;
}

} // namespace lf
