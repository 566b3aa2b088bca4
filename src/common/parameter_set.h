#pragma once
#include <array>
#include <string>

namespace lf {

// A pair holds the crust in [0] and the mantle lithosphere in [1]
// (for tauMax: sea in [0], land in [1]).
using Pair = std::array<double, 2>;

// Every value of the parameter file, in file order.
struct ParameterSet {
    std::string title;      // 80 characters
    double fFric = 0, cFric = 0, Biot = 0, Byerly = 0;
    Pair aCreep{}, bCreep{}, cCreep{}, dCreep{};
    double eCreep = 0;
    double tAdiab = 0, gradie = 0;
    double zBAsth = 0;
    std::string pltRef;     // 2 characters, case as written
    int iPltRef = 0;        // 1..52
    int iConve = 0;
    double vTimes = 0;
    double trHMax = 0;
    Pair tauMax{};
    double rhoH2O = 0;
    Pair rhoBar{};
    double rhoAst = 0, gMean = 0, oneKm = 0, radius = 0;
    Pair alphaT{}, conduc{}, radio{};
    double tSurf = 0;
    Pair temLim{};
    int maxItr = 0;
    double okToQt = 0, refStr = 0, okDelV = 0;
    bool everyP = false;
};

} // namespace lf
