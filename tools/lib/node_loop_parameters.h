#pragma once
// The parameters of the column model that the node loop's test and its
// benchmark share: a crust and a mantle lithosphere of typical densities,
// expansivities, conductivities and heat production, at 273 K on the surface.
#include "common/parameter_set.h"

namespace lf::tools {

inline ParameterSet nodeLoopParameters() {
    ParameterSet p;
    p.alphaT = {3.1e-5, 3.1e-5};
    p.conduc = {2.7, 3.2};
    p.radio = {7.27e-7, 3.2e-8};
    p.rhoAst = 3125;
    p.rhoBar = {2816, 3332};
    p.rhoH2O = 1032;
    p.gMean = 9.8;
    p.oneKm = 1000;
    p.tSurf = 273;
    p.temLim = {1223, 1673};
    return p;
}

} // namespace lf::tools
