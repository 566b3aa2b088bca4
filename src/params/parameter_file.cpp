#include "params/parameter_file.h"

#include <string>

#include "common/fields.h"
#include "common/free_format.h"
#include "common/run_errors.h"
#include "common/stop.h"
#include "common/unit_numbers.h"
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
// or the keyboard ended at the question for its name), cannot be read, or is
// empty. A batch run's unit that nothing names is not a missing file: that
// run-time error passes on.
bool readTitle(Units& io, int inUnit, std::string& title) {
    try {
        InputUnit& u = inputUnit(io, inUnit);
        std::string_view line;
        if (!nextLine(u, line)) return false;
        title = fixedText(line, titleLength);
        return true;
    } catch (const UnnamedUnit&) {
        throw;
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

int plateIndex(std::string_view code, std::span<const std::string_view> plateNames) {
    for (std::size_t i = 0; i < plateNames.size(); ++i)
        if (plateNames[i] == code) return static_cast<int>(i) + 1;
    return 0;
}

// The checks of the values: each says when a value is refused. A pair is
// refused when either of its values is.
using Refused = bool (*)(double);
bool negative(double v) { return v < 0.0; }
bool notPositive(double v) { return v <= 0.0; }
bool outsideZeroToOne(double v) { return v < 0.0 || v > 1.0; }

// The lines of the parameter file after the title, one helper per kind of
// line: each reads its value, echoes it to the message unit as soon as it is
// read, and then checks it, with the message of its refusal beside the check.
struct ParameterLines {
    Units& io;
    InputUnit& u;
    int messageUnit;

    void echo(std::string_view record) const { writeRecord(io, messageUnit, record); }
    void echo(std::span<const std::string_view> records) const { MessageSink{io, messageUnit}.lines(records); }
    [[noreturn]] void reject(std::string_view message) const { rejectParameter(io, messageUnit, {message}); }
    void check(double v, Refused refused, std::string_view message) const {
        if (refused(v)) reject(message);
    }
    void check(const Pair& v, Refused refused, std::string_view message) const {
        if (refused(v[0]) || refused(v[1])) reject(message);
    }

    template <class T>
    void read(T& v) const {
        readFree(u, {v});
    }
    // A line holding one or two numbers; a missing second number reads as zero.
    Pair readPair() const {
        double v[2] = {0.0, 0.0};
        readNumberLine(u, {io, messageUnit}, 2, v);
        return {v[0], v[1]};
    }

    // One value, echoed F10.d.
    void fixed(double& v, int d, std::string_view text, Refused refused, std::string_view message) const {
        read(v);
        echo(echoFixed(v, d, text));
        check(v, refused, message);
    }
    // One value, echoed 1P,E10.d; checked by the caller, or here.
    void exp(double& v, int d, std::string_view text) const {
        read(v);
        echo(echoExp(v, d, text));
    }
    void exp(double& v, int d, std::string_view text, Refused refused, std::string_view message) const {
        exp(v, d, text);
        check(v, refused, message);
    }
    // One integer, echoed I10.
    void integer(int& v, std::string_view text, Refused refused, std::string_view message) const {
        read(v);
        echo(echoInt(v, text));
        check(v, refused, message);
    }
    // A pair, echoed 1P,E10.d twice.
    void pairExp(Pair& v, int d, std::string_view text, Refused refused, std::string_view message) const {
        v = readPair();
        echo(echoPairExp(v, d, text));
        check(v, refused, message);
    }
    // A pair, echoed F10.0 twice.
    void pairFixed(Pair& v, std::string_view text, Refused refused, std::string_view message) const {
        v = readPair();
        echo(echoPairFixed(v, text));
        check(v, refused, message);
    }
};

// Byerly matters only where some fault has slipped; without offsets it is read
// and echoed as unused, and any value passes.
void readByerlyLine(const ParameterLines& in, ParameterSet& p, double greatestFaultOffset) {
    in.read(p.Byerly);
    if (greatestFaultOffset > 0.0) {
        in.echo(echoFixed(p.Byerly, 4, " Byerlee coefficient (0. to 0.999) ="));
        in.echo(byerlyUsedTail);
        in.check(p.Byerly, outsideZeroToOne, " Byerlee coefficient must be in range 0.0 to 1.0.");
    } else {
        in.echo(echoFixed(p.Byerly, 4, " Byerlee coefficient (not used in this run, as all fault offsets are zero)."));
    }
}

// Line 12: the adiabat, two values on one line, one check for both.
void readAdiabatLine(const ParameterLines& in, ParameterSet& p) {
    readFree(in.u, {p.tAdiab, p.gradie});
    in.echo(echoAdiabat(p.tAdiab, p.gradie,
                        " tAdiab, GRADIE = intercept and slope of upper mantle adiabat below plate (K, K/m)"));
    if (p.tAdiab < 0.0 || p.gradie < 0.0)
        rejectParameter(in.io, in.messageUnit,
                        {" Negative Kelvin temperature and/or", " negative adiabatic gradient is/are unphysical."});
}

// Strategic parameters, lines 3 to 12 (line 2, fFric, is read with the title).
void readStrategicLines(const ParameterLines& in, ParameterSet& p, double greatestFaultOffset) {
    in.fixed(p.cFric, 3, " cFric  = coefficient of friction within blocks",
             notPositive, " continuum friction cFric must be positive.");
    in.fixed(p.Biot, 4, " Biot   = effective-pressure coefficient of Biot: 0. (dry) to 1. (wet)",
             outsideZeroToOne, " Biot coefficient must be in range 0.0 to 1.0.");
    readByerlyLine(in, p, greatestFaultOffset);
    in.pairExp(p.aCreep, 2, " aCreep = A for creep = pre-exponential shear stress constant for creep. (crust/mantle)",
               notPositive, " aCreep must be positive in each layer.");
    in.pairFixed(p.bCreep, " bCreep = B for creep = activation_energy/R/n (in K). (crust/mantle)",
                 negative, " Negative bCreep in either layer is unphysical.");
    in.pairExp(p.cCreep, 2, " cCreep = C for creep = rho*g*V_star*eCreep/R (in K/m). (crust/mantle)",
               negative, " Negative cCreep in either layer is unphysical.");
    in.pairExp(p.dCreep, 2, " dCreep = D for creep = maximum shear stress under any conditions. (crust/mantle)",
               notPositive, " dCreep must be positive in each layer.");
    in.fixed(p.eCreep, 6, " eCreep = E for creep = strain-rate exponent for creep (1/n).  (Same for crust and mantle!)",
             notPositive, " eCreep must be positive.");
    readAdiabatLine(in, p);
    in.exp(p.zBAsth, 2, " zBAsth = depth of base of asthenosphere",
           notPositive, " zBAsth must be positive.");
}

// Line 13: the reference plate, the first two columns as written (a shorter
// line reads as blanks); the code must match one exactly, case included.
void readPlateLine(const ParameterLines& in, ParameterSet& p, std::span<const std::string_view> plateNames) {
    p.pltRef = fixedText(readTextLine(in.u, "the line of the reference plate"), 2);
    in.echo(" " + p.pltRef + "<================== pltRef = plate defining velocity reference frame (AF, NA, EU, ...)");
    p.iPltRef = plateIndex(p.pltRef, plateNames);
    if (p.iPltRef == 0) rejectPlateCode(in.io, in.messageUnit, plateNames);
}

// Line 14: iConve first; a moving mantle also needs the speed factor, the
// second number of the same line, so the line is read again.
void readConvectionLine(const ParameterLines& in, ParameterSet& p) {
    in.read(p.iConve);
    in.echo(echoInt(p.iConve, " iConve = code for mantle flow below the asthenosphere:"));
    in.echo(iConveOptions);
    if (p.iConve < 0 || p.iConve > 6)
        rejectParameter(in.io, in.messageUnit, inputParameterErrorHeader, {" iConve is not one of the values listed."});
    if (p.iConve == 0) {
        p.vTimes = 1.0;
        return;
    }
    backspace(in.u);
    const Pair again = in.readPair();
    in.check(again[1], negative, " Uninterpretable value for vTimes.");
    p.vTimes = again[1];
    in.echo(echoFixed(p.vTimes, 4, " vTimes = speed factor for convection model identified above"));
}

// Line 16: one value means one limit for sea and land: a second value of zero
// or less (zero also when it is missing) takes the first.
void readTauMaxLine(const ParameterLines& in, ParameterSet& p) {
    p.tauMax = in.readPair();
    if (p.tauMax[1] <= 0.0) p.tauMax[1] = p.tauMax[0];
    in.echo(echoPairExp(p.tauMax, 2,
                        " tauMax = upper limit(s) on subduction zone shear coupling, integrated down-dip (N/m)."
                        "  One value: universal. Two values: sea, land."));
    in.check(p.tauMax, negative, " tauMax may not be negative.");
}

// Lines 15 to 27: tractions, densities, the planet, heat.
void readPhysicalLines(const ParameterLines& in, ParameterSet& p) {
    in.exp(p.trHMax, 2, " trHMax = limit on horizontal tractions applied to base of plate",
           negative, " trHMax may not be negative.");
    readTauMaxLine(in, p);
    in.exp(p.rhoH2O, 3, " rhoH2O = density of groundwater, lakes, & oceans",
           negative, " rhoH2O may not be negative.");
    in.pairExp(p.rhoBar, 3, " rhoBar = mean density, corrected to 0 degrees Kelvin. (crust/mantle)",
               notPositive, " rhoBar must be positive in each layer.");
    in.exp(p.rhoAst, 3, " rhoAst = density of asthenosphere",
           notPositive, " rhoAst must be positive.");
    in.exp(p.gMean, 3, " gMean  = mean gravitational acceleration (length/s**2)",
           notPositive, " gMean must be positive.");
    in.exp(p.oneKm, 3, " oneKm  = number of length units needed to make 1 kilometer (e.g., 1000. in SI, 1.D5 in cgs)",
           notPositive, " oneKm must be positive.");
    in.exp(p.radius, 3, " radius = radius of the planet",
           notPositive, " radius must be positive.");
    in.pairExp(p.alphaT, 2, " alphaT = volumetric thermal expansion (1/V)*(dV/dT). (crust/mantle)",
               negative, " Negative alphaT in either layer is unphysical.");
    in.pairExp(p.conduc, 2, " conduc = thermal conductivity, energy/length/s/deg. (crust/mantle)",
               notPositive, " conduc must be positive in each layer.");
    in.pairExp(p.radio, 2, " radio  = radioactive heat production, energy/volume/s. (crust/mantle)",
               negative, " Negative radio in either layer is unphysical.");
    in.fixed(p.tSurf, 0, " tSurf  = surface temperature, on absolute scale (deg. K)",
             notPositive, " tSurf must be positive.");
    in.pairFixed(p.temLim, " temLim = convecting temperature (Tmax), on absolute scale. (crust/mantle)",
                 notPositive, " temLim must be positive in each layer.");
}

// Tactical parameters, lines 28 to 32; nothing after line 32 is read. The
// okDelV line is checked after the notes that follow its echo.
void readTacticalLines(const ParameterLines& in, ParameterSet& p) {
    in.echo(tacticalHeader);
    in.integer(p.maxItr, " maxItr = maximum iterations within velocity solution",
               notPositive, " maxItr must be positive.");
    in.fixed(p.okToQt, 6, " okToQt = acceptable fractional change in velocity (stops iteration early)",
             negative, " okToQt may not be negative.");
    in.exp(p.refStr, 2, " refStr = expected mean value of shear stress in plate (used to set stiffness limits)",
           notPositive, " refStr must be positive.");
    in.exp(p.okDelV, 2, " okDelV = magnitude of velocity errors allowed due to finite stiffness");
    in.echo(okDelVNotes);
    in.check(p.okDelV, notPositive, " okDelV must be positive.");
    in.read(p.everyP);
    in.echo(echoLogical(p.everyP,
                        " everyP = should nodal velocities be output in every iteration? (for convergence studies)"));
}

} // namespace

ParameterSet readParameterFile(Units& io, int inUnit, int messageUnit,
                               std::span<const std::string_view> plateNames,
                               double greatestFaultOffset) {
    // The announcement always names unit 1, whatever unit is read.
    writeScreen(io, " ");
    writeScreen(io, " ");
    writeScreen(io, Rec(" Attempting to read input parameter file from unit ").i(unit::parameterFile, 3));
    writeScreen(io, " ");

    // Lines 1 and 2: a file that ends (or cannot be read) before them is not
    // a parameter file at all.
    ParameterSet p;
    if (!readTitle(io, inUnit, p.title)) stopParameterFileUnreadable(io);
    const ParameterLines in{io, inputUnit(io, inUnit), messageUnit};
    in.echo(titleCaption);
    in.echo(" " + p.title);
    in.echo(strategicHeader);
    if (!readFirstValue(in.u, p.fFric)) stopParameterFileUnreadable(io);
    in.echo(echoFixed(p.fFric, 3, " fFric  = coefficient of friction on faults"));
    in.check(p.fFric, negative, " negative fault friction fFric is not physical.");

    readStrategicLines(in, p, greatestFaultOffset);
    readPlateLine(in, p, plateNames);
    readConvectionLine(in, p);
    readPhysicalLines(in, p);
    readTacticalLines(in, p);
    in.echo(closingLine);
    return p;
}

} // namespace lf
