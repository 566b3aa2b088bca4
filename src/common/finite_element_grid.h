#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/capacities.h"

namespace lf {

// A finite-element grid of a thin spherical shell, as read from a .feg file.
// Every array is indexed from 1, as the node indices, element numbers and
// fault-element numbers are; entry 0 is unused. Node arrays are indexed by node
// index: real nodes 1..nRealN, then fake node N1000+k at index nRealN+k.
struct FiniteElementGrid {
    std::string title;                 // exactly 80 characters, blank-padded
    int numNod = 0, nRealN = 0, nFakeN = 0, N1000 = 0;
    bool brief = true;                 // always true after reading
    std::vector<double> theta;         // colatitude, radians
    std::vector<double> phi;           // east longitude, radians
    int numEl = 0;
    std::vector<std::array<int, 3>> elementNodes;   // node indices n1, n2, n3, counterclockwise
    std::vector<int> elementLR;                     // 0 when absent
    int nFl = 0;
    std::vector<std::array<int, 4>> faultNodes;     // node indices n1..n4
    std::vector<std::array<double, 2>> faultDips;   // radians in [0, pi], at n1 and n2
    std::vector<double> faultOffset;
    std::vector<int> faultLR;                       // 0 when absent
    double greatestFaultOffset = 0.0;               // 0 when there is no offset
};

// Node number (as in files and messages) <-> node index (as in memory).
inline int nodeIndexOf(const FiniteElementGrid& g, int number) {
    return number <= g.nRealN ? number : number - g.N1000 + g.nRealN;
}
// Real nodes keep their index; fake node index nRealN + k is N1000 + k, taken
// in 64 bits so that a numbering base near the top of the integers never wraps
// (the grid writer shows such a number as asterisks).
inline std::int64_t nodeNumberOf(const FiniteElementGrid& g, int index) {
    return index <= g.nRealN ? index : std::int64_t{index} + g.N1000 - g.nRealN;
}

// Node k's (by index) position in degrees, as it is held: east longitude
// unwrapped, and latitude from the colatitude.
inline double lonDeg(const FiniteElementGrid& g, int k) { return radToDeg * g.phi[static_cast<std::size_t>(k)]; }
inline double latDeg(const FiniteElementGrid& g, int k) {
    return 90.0 - radToDeg * g.theta[static_cast<std::size_t>(k)];
}

} // namespace lf
