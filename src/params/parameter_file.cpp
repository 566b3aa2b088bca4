#include "params/parameter_file.h"

#include <string>

#include "common/fields.h"
#include "common/free_format.h"
#include "common/run_errors.h"
#include "grid/number_line.h"
#include "params/parameter_echo.h"
#include "params/parameter_error.h"

namespace lf {

namespace {

constexpr std::size_t titleLength = 80;

// The text of a line in a field of fixed width: cut, or padded with blanks.
std::string fixedText(std::string_view line, std::size_t width) {
    std::string s(line.substr(0, width));
    s.resize(width, ' ');
    return s;
}

// Line 1, the title. False when the file cannot be connected (no such file,
// or no name for it), cannot be read, or is empty.
bool readTitle(Units& io, int inUnit, std::string& title) {
    try {
        InputUnit& u = inputUnit(io, inUnit);
        std::string_view line;
        if (!nextLine(u, line)) return false;
        title = fixedText(line, titleLength);
        return true;
    } catch (const IoError&) {
        return false;
    }
}

// Line 2, the first free-format value: an end of file or an unreadable value
// here still means a file that is too short or not a parameter file.
bool readFirstValue(InputUnit& u, double& v) {
    try {
        readFree(u, {v});
        return true;
    } catch (const IoError&) {
        return false;
    }
}

// A line read as text; an end of file is a run-time input error like any
// other failed read after line 2. The view is used before the next read.
std::string_view readTextLine(InputUnit& u, std::string_view expected) {
    std::string_view line;
    if (!nextLine(u, line))
        throw IoError(u.unit, u.path, "end of file where " + std::string(expected) + " was expected");
    return line;
}

// A line holding one or two numbers; a missing second number reads as zero.
Pair readPair(Units& io, int inUnit, int listUnit) {
    double v[2] = {0.0, 0.0};
    readNumberLine(io, inUnit, listUnit, 2, v);
    return {v[0], v[1]};
}

bool eitherBelow(const Pair& v, double limit) { return v[0] < limit || v[1] < limit; }
bool eitherAtMost(const Pair& v, double limit) { return v[0] <= limit || v[1] <= limit; }

int plateIndex(std::string_view code, std::span<const std::string_view> plateNames) {
    for (std::size_t i = 0; i < plateNames.size(); ++i)
        if (plateNames[i] == code) return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

ParameterSet readParameterFile(Units& io, int inUnit, int listUnit,
                               std::span<const std::string_view> plateNames,
                               double greatestFaultOffset) {
    // The announcement always names unit 1, whatever unit is read.
    writeScreen(io, " ");
    writeScreen(io, " ");
    writeScreen(io, Rec(" Attempting to read input parameter file from unit ").i(1, 3));
    writeScreen(io, " ");

    ParameterSet p;
    auto echo = [&](std::string_view record) { writeRecord(io, listUnit, record); };
    auto reject = [&](std::string_view message) { rejectParameter(io, listUnit, {message}); };

    if (!readTitle(io, inUnit, p.title)) stopParameterFileUnreadable(io);
    InputUnit& u = inputUnit(io, inUnit);
    writeLines(io, listUnit, titleCaption);
    echo(" " + p.title);
    writeLines(io, listUnit, strategicHeader);

    // Strategic parameters, lines 2 to 12. Each value is echoed as soon as it
    // is read and checked after its echo.
    if (!readFirstValue(u, p.fFric)) stopParameterFileUnreadable(io);
    echo(echoFixed(p.fFric, 3, " fFric  = coefficient of friction on faults"));
    if (p.fFric < 0.0) reject(" negative fault friction fFric is not physical.");

    readFree(u, {p.cFric});
    echo(echoFixed(p.cFric, 3, " cFric  = coefficient of friction within blocks"));
    if (p.cFric <= 0.0) reject(" continuum friction cFric must be positive.");

    readFree(u, {p.Biot});
    echo(echoFixed(p.Biot, 4, " Biot   = effective-pressure coefficient of Biot: 0. (dry) to 1. (wet)"));
    if (p.Biot < 0.0 || p.Biot > 1.0) reject(" Biot coefficient must be in range 0.0 to 1.0.");

    // Byerly matters only where some fault has slipped; without offsets it is
    // read and echoed as unused, and any value passes.
    readFree(u, {p.Byerly});
    if (greatestFaultOffset > 0.0) {
        echo(echoFixed(p.Byerly, 4, " Byerlee coefficient (0. to 0.999) ="));
        writeLines(io, listUnit, byerlyUsedTail);
        if (p.Byerly < 0.0 || p.Byerly > 1.0) reject(" Byerlee coefficient must be in range 0.0 to 1.0.");
    } else {
        echo(echoFixed(p.Byerly, 4,
                       " Byerlee coefficient (not used in this run, as all fault offsets are zero)."));
    }

    p.aCreep = readPair(io, inUnit, listUnit);
    echo(echoPairExp(p.aCreep, 2,
                     " aCreep = A for creep = pre-exponential shear stress constant for creep. (crust/mantle)"));
    if (eitherAtMost(p.aCreep, 0.0)) reject(" aCreep must be positive in each layer.");

    p.bCreep = readPair(io, inUnit, listUnit);
    echo(echoPairFixed(p.bCreep, " bCreep = B for creep = activation_energy/R/n (in K). (crust/mantle)"));
    if (eitherBelow(p.bCreep, 0.0)) reject(" Negative bCreep in either layer is unphysical.");

    p.cCreep = readPair(io, inUnit, listUnit);
    echo(echoPairExp(p.cCreep, 2, " cCreep = C for creep = rho*g*V_star*eCreep/R (in K/m). (crust/mantle)"));
    if (eitherBelow(p.cCreep, 0.0)) reject(" Negative cCreep in either layer is unphysical.");

    p.dCreep = readPair(io, inUnit, listUnit);
    echo(echoPairExp(p.dCreep, 2,
                     " dCreep = D for creep = maximum shear stress under any conditions. (crust/mantle)"));
    if (eitherAtMost(p.dCreep, 0.0)) reject(" dCreep must be positive in each layer.");

    readFree(u, {p.eCreep});
    echo(echoFixed(p.eCreep, 6,
                   " eCreep = E for creep = strain-rate exponent for creep (1/n).  (Same for crust and mantle!)"));
    if (p.eCreep <= 0.0) reject(" eCreep must be positive.");

    readFree(u, {p.tAdiab, p.gradie});
    echo(echoAdiabat(p.tAdiab, p.gradie,
                     " tAdiab, GRADIE = intercept and slope of upper mantle adiabat below plate (K, K/m)"));
    if (p.tAdiab < 0.0 || p.gradie < 0.0)
        rejectParameter(io, listUnit, {" Negative Kelvin temperature and/or",
                                       " negative adiabatic gradient is/are unphysical."});

    readFree(u, {p.zBAsth});
    echo(echoExp(p.zBAsth, 2, " zBAsth = depth of base of asthenosphere"));
    if (p.zBAsth <= 0.0) reject(" zBAsth must be positive.");

    // Line 13: the reference plate, the first two columns as written (a
    // shorter line reads as blanks); the code must match one exactly, case
    // included.
    p.pltRef = fixedText(readTextLine(u, "the line of the reference plate"), 2);
    echo(" " + p.pltRef +
         "<================== pltRef = plate defining velocity reference frame (AF, NA, EU, ...)");
    p.iPltRef = plateIndex(p.pltRef, plateNames);
    if (p.iPltRef == 0) rejectPlateCode(io, listUnit, plateNames);

    // Line 14: iConve first; a moving mantle also needs the speed factor,
    // the second number of the same line, so the line is read again.
    readFree(u, {p.iConve});
    echo(echoInt(p.iConve, " iConve = code for mantle flow below the asthenosphere:"));
    writeLines(io, listUnit, iConveOptions);
    if (p.iConve < 0 || p.iConve > 6)
        rejectParameter(io, listUnit, inputParameterErrorHeader, {" iConve is not one of the values listed."});
    if (p.iConve == 0) {
        p.vTimes = 1.0;
    } else {
        backspace(u);
        const Pair again = readPair(io, inUnit, listUnit);
        if (again[1] < 0.0) reject(" Uninterpretable value for vTimes.");
        p.vTimes = again[1];
        echo(echoFixed(p.vTimes, 4, " vTimes = speed factor for convection model identified above"));
    }

    readFree(u, {p.trHMax});
    echo(echoExp(p.trHMax, 2, " trHMax = limit on horizontal tractions applied to base of plate"));
    if (p.trHMax < 0.0) reject(" trHMax may not be negative.");

    // One value means one limit for sea and land: a second value of zero or
    // less (zero also when it is missing) takes the first.
    p.tauMax = readPair(io, inUnit, listUnit);
    if (p.tauMax[1] <= 0.0) p.tauMax[1] = p.tauMax[0];
    echo(echoPairExp(p.tauMax, 2,
                     " tauMax = upper limit(s) on subduction zone shear coupling, integrated down-dip (N/m)."
                     "  One value: universal. Two values: sea, land."));
    if (eitherBelow(p.tauMax, 0.0)) reject(" tauMax may not be negative.");

    readFree(u, {p.rhoH2O});
    echo(echoExp(p.rhoH2O, 3, " rhoH2O = density of groundwater, lakes, & oceans"));
    if (p.rhoH2O < 0.0) reject(" rhoH2O may not be negative.");

    p.rhoBar = readPair(io, inUnit, listUnit);
    echo(echoPairExp(p.rhoBar, 3, " rhoBar = mean density, corrected to 0 degrees Kelvin. (crust/mantle)"));
    if (eitherAtMost(p.rhoBar, 0.0)) reject(" rhoBar must be positive in each layer.");

    readFree(u, {p.rhoAst});
    echo(echoExp(p.rhoAst, 3, " rhoAst = density of asthenosphere"));
    if (p.rhoAst <= 0.0) reject(" rhoAst must be positive.");

    readFree(u, {p.gMean});
    echo(echoExp(p.gMean, 3, " gMean  = mean gravitational acceleration (length/s**2)"));
    if (p.gMean <= 0.0) reject(" gMean must be positive.");

    readFree(u, {p.oneKm});
    echo(echoExp(p.oneKm, 3,
                 " oneKm  = number of length units needed to make 1 kilometer (e.g., 1000. in SI, 1.D5 in cgs)"));
    if (p.oneKm <= 0.0) reject(" oneKm must be positive.");

    readFree(u, {p.radius});
    echo(echoExp(p.radius, 3, " radius = radius of the planet"));
    if (p.radius <= 0.0) reject(" radius must be positive.");

    p.alphaT = readPair(io, inUnit, listUnit);
    echo(echoPairExp(p.alphaT, 2, " alphaT = volumetric thermal expansion (1/V)*(dV/dT). (crust/mantle)"));
    if (eitherBelow(p.alphaT, 0.0)) reject(" Negative alphaT in either layer is unphysical.");

    p.conduc = readPair(io, inUnit, listUnit);
    echo(echoPairExp(p.conduc, 2, " conduc = thermal conductivity, energy/length/s/deg. (crust/mantle)"));
    if (eitherAtMost(p.conduc, 0.0)) reject(" conduc must be positive in each layer.");

    p.radio = readPair(io, inUnit, listUnit);
    echo(echoPairExp(p.radio, 2, " radio  = radioactive heat production, energy/volume/s. (crust/mantle)"));
    if (eitherBelow(p.radio, 0.0)) reject(" Negative radio in either layer is unphysical.");

    readFree(u, {p.tSurf});
    echo(echoFixed(p.tSurf, 0, " tSurf  = surface temperature, on absolute scale (deg. K)"));
    if (p.tSurf <= 0.0) reject(" tSurf must be positive.");

    p.temLim = readPair(io, inUnit, listUnit);
    echo(echoPairFixed(p.temLim, " temLim = convecting temperature (Tmax), on absolute scale. (crust/mantle)"));
    if (eitherAtMost(p.temLim, 0.0)) reject(" temLim must be positive in each layer.");

    // Tactical parameters, lines 28 to 32; nothing after line 32 is read.
    writeLines(io, listUnit, tacticalHeader);

    readFree(u, {p.maxItr});
    echo(echoInt(p.maxItr, " maxItr = maximum iterations within velocity solution"));
    if (p.maxItr <= 0) reject(" maxItr must be positive.");

    readFree(u, {p.okToQt});
    echo(echoFixed(p.okToQt, 6, " okToQt = acceptable fractional change in velocity (stops iteration early)"));
    if (p.okToQt < 0.0) reject(" okToQt may not be negative.");

    readFree(u, {p.refStr});
    echo(echoExp(p.refStr, 2,
                 " refStr = expected mean value of shear stress in plate (used to set stiffness limits)"));
    if (p.refStr <= 0.0) reject(" refStr must be positive.");

    readFree(u, {p.okDelV});
    echo(echoExp(p.okDelV, 2, " okDelV = magnitude of velocity errors allowed due to finite stiffness"));
    writeLines(io, listUnit, okDelVNotes);
    if (p.okDelV <= 0.0) reject(" okDelV must be positive.");

    readFree(u, {p.everyP});
    echo(echoLogical(p.everyP,
                     " everyP = should nodal velocities be output in every iteration? (for convergence studies)"));

    echo(closingLine);
    return p;
}

} // namespace lf
