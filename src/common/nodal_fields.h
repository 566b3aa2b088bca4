#pragma once
#include <vector>

namespace lf {

// The six nodal values, indexed by node index 1..numNod (entry 0 unused), named
// by their table headers.
struct NodalFields {
    std::vector<double> ELEV;                // m, positive above sea level
    std::vector<double> dQdTdA;              // W/m**2
    std::vector<double> zMNode;              // m, crustal thickness
    std::vector<double> tLNode;              // m, mantle-lithosphere thickness (crust not included)
    std::vector<double> chemical_Delta_rho;  // kg/m**3
    std::vector<double> cooling_curvature;   // C/m**2

    // Sizes all six arrays for numNod nodes, zero-filled.
    void resize(int numNod);
};

// The six values of one node, named as the arrays are.
struct NodeValues {
    double ELEV = 0, dQdTdA = 0, zMNode = 0, tLNode = 0, chemical_Delta_rho = 0, cooling_curvature = 0;
};

} // namespace lf
