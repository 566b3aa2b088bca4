// readParameterFile on an arbitrary file, once as for a grid without fault
// offsets and once as for a grid with them. A parameter set that the reader
// returns must hold only finite values that pass every check the later steps
// rely on.
#include <cstdint>
#include <span>
#include <string_view>

#include "common/parameter_set.h"
#include "driver/plate_names.h"
#include "fuzz_io.h"
#include "params/parameter_file.h"

namespace {

// Takes the same offset that was passed to the reader, since that decides whether Byerly is
// tested. Each finding aborts the process, so only the first broken rule is reported; finiteness
// is tested first, which leaves plain numbers for the range comparisons below.
void checkSet(const lf::ParameterSet& p, double greatestFaultOffset) {
    using lf::fuzz::finding;
    using lf::fuzz::requireFinite;
    const double singles[] = {p.fFric, p.cFric, p.Biot, p.Byerly, p.eCreep, p.tAdiab, p.gradie, p.zBAsth,
                              p.vTimes, p.trHMax, p.rhoH2O, p.rhoAst, p.gMean, p.oneKm, p.radius, p.tSurf,
                              p.okToQt, p.refStr, p.okDelV};
    for (const double v : singles) requireFinite(v, "a parameter");
    for (const lf::Pair* q : {&p.aCreep, &p.bCreep, &p.cCreep, &p.dCreep, &p.tauMax, &p.rhoBar, &p.alphaT,
                              &p.conduc, &p.radio, &p.temLim})
        for (const double v : *q) requireFinite(v, "a parameter pair");
    if (p.title.size() != 80) finding("the title is not 80 characters");
    // iPltRef counts from 1, so 52 selects plateNames[51]. The range tests must stay to the left:
    // they short-circuit before an index such as -1 or 52 is used.
    if (p.iPltRef < 1 || p.iPltRef > 52 || p.pltRef != lf::plateNames[static_cast<std::size_t>(p.iPltRef - 1)])
        finding("pltRef is not the plate of iPltRef");
    if (p.iConve < 0 || p.iConve > 6) finding("iConve out of range");
    if (p.iConve == 0 && p.vTimes != 1.0) finding("vTimes is not 1 without convection");
    // With an offset of 0 any finite Byerly passes; with 2500 a value such as 1.2 is a finding.
    if (greatestFaultOffset > 0 && !(p.Byerly >= 0 && p.Byerly <= 1)) finding("Byerly out of range");
    // What the column model divides by or takes roots of.
    const bool positive = p.cFric > 0 && p.eCreep > 0 && p.zBAsth > 0 && p.rhoAst > 0 && p.gMean > 0 &&
                          p.oneKm > 0 && p.radius > 0 && p.tSurf > 0 && p.maxItr > 0 && p.refStr > 0 &&
                          p.okDelV > 0 && p.aCreep[0] > 0 && p.aCreep[1] > 0 && p.dCreep[0] > 0 &&
                          p.dCreep[1] > 0 && p.rhoBar[0] > 0 && p.rhoBar[1] > 0 && p.conduc[0] > 0 &&
                          p.conduc[1] > 0 && p.temLim[0] > 0 && p.temLim[1] > 0;
    // Zero is accepted for these, unlike the group above; Biot is also bounded above by 1.
    const bool notNegative = p.fFric >= 0 && p.Biot >= 0 && p.Biot <= 1 && p.bCreep[0] >= 0 &&
                             p.bCreep[1] >= 0 && p.cCreep[0] >= 0 && p.cCreep[1] >= 0 && p.tAdiab >= 0 &&
                             p.gradie >= 0 && p.vTimes >= 0 && p.trHMax >= 0 && p.tauMax[0] >= 0 &&
                             p.tauMax[1] >= 0 && p.rhoH2O >= 0 && p.alphaT[0] >= 0 && p.alphaT[1] >= 0 &&
                             p.radio[0] >= 0 && p.radio[1] >= 0 && p.okToQt >= 0;
    if (!positive || !notNegative) finding("a parameter set with a value that its check refuses");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Declared ahead of the loop so that both readings and their checks run in this mode.
    const lf::fuzz::ProgramFloatingPointMode mode;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    // Each pass gets a fresh FuzzIo and ParameterSet, so the second reads the file from its start
    // and inherits nothing from the first.
    for (const double offset : {0.0, 2500.0}) {
        lf::fuzz::FuzzIo f;
        f.input(1, file);
        lf::ParameterSet p;
        // p is assigned only if the reader returns. A refused file makes completes return false,
        // and the untouched p is not checked.
        if (lf::fuzz::completes([&] {
                p = lf::readParameterFile(f.io, 1, 6, std::span<const std::string_view>(lf::plateNames), offset);
            }))
            checkSet(p, offset);
    }
    // Refused and accepted files both end here with 0.
    return 0;
}
