/*
 * Finds out before a run writes anything whether two of its files are the same one. holdRunFiles
 * plays through the connection rule in advance and passes the names it gets to hold; holdUnitFile
 * and holdOtherOutput do the same for single files that come later. They share io.runFiles, to
 * which hold adds a file once it has clashed with nothing there.
 */
#include "common/unit_files.h"

#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "common/unit_numbers.h"

namespace lf {
namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string labelOf(const Units& io, int id) {
    if (id > 0) return "unit " + std::to_string(id);
    const auto it = io.otherOutputLabels.find(id);
    return it != io.otherOutputLabels.end() ? it->second : "another output";
}

// Notes f after holding it against the files noted so far.
void hold(Units& io, sys::NamedFile f) {
    if (const sys::NamedFile* g = sys::clashOf(io.runFiles, f)) {
        // The error is given for a unit whenever one of the two is a unit.
        const bool fIsUnit = f.id > 0;
        // With unit 14 and the report on one file, the error is given for unit 14 whichever came
        // second. With no unit in the pair it carries 0, which describe leaves out.
        const sys::NamedFile& named = fIsUnit ? f : *g;
        const sys::NamedFile& other = fIsUnit ? *g : f;
        const bool otherIsUnit = other.id > 0;
        const std::string verb = other.output ? "writes" : "reads";
        throw IoError(named.id > 0 ? named.id : 0, named.path,
                      "the file is also " + labelOf(io, other.id) +
                          (otherIsUnit ? " (file " + quote(other.path) + ")" : std::string()) + ", which the run " + verb +
                          ": no output may be an input or another output, so the file is left untouched");
    }
    sys::noteFile(io.runFiles, std::move(f));
}

} // namespace

void holdRunFiles(Units& io, const std::vector<UnitUse>& order, const std::vector<OtherOutput>& others) {
    // These entries must be in place before holdUnitFile looks them up below.
    for (const UnitUse& u : order)
        if (u.mayBe != 0) io.unitMayBe[u.unit] = u.mayBe;
    for (const OtherOutput& o : others) io.otherOutputLabels[o.id] = o.label;
    // The names as the connection rule will give them, in the order of first use.
    std::vector<std::pair<const UnitUse*, std::string>> known;
    // A copy, since connectName takes the real arguments later and must find them unused. Both
    // must count alike: with units 1, 2, 3, FORT2 set and arguments a b, unit 1 gets a and unit 3
    // gets b.
    std::size_t nextArg = io.nextArg;
    for (const UnitUse& u : order) {
        if (io.inputs.count(u.unit) != 0 || io.outputs.count(u.unit) != 0) continue;
        std::string name = givenUnitName(io.env, u.unit);
        // A blank argument is used up here too, as in connectName.
        if (name.empty() && nextArg < io.env.args.size()) name = trimmed(io.env.args[nextArg++]);
        if (name.empty()) continue;   // asked for when the unit is first used
        // The selector must go, or the name held would not be that of the file opened later.
        if (u.withSelector) name = fileOfSelectedName(name);
        known.emplace_back(&u, std::move(name));
    }
    for (const auto& [u, name] : known) holdUnitFile(io, u->unit, u->output, name);
    for (const int console : {unit::keyboard, unit::consoleMessages}) {
        const std::string name = givenUnitName(io.env, console);
        if (!name.empty()) holdUnitFile(io, console, console == unit::consoleMessages, name);
    }
    for (const OtherOutput& o : others) holdOtherOutput(io, o);
}

void holdOtherOutput(Units& io, const OtherOutput& o) {
    io.otherOutputLabels[o.id] = o.label;
    hold(io, sys::NamedFile{o.id, true, o.path, sys::identifyFile(o.path), 0});
}

void holdUnitFile(Units& io, int unit, bool output, const std::string& path) {
    const auto use = io.unitMayBe.find(unit);
    const int mayBe = use != io.unitMayBe.end() ? use->second : 0;
    hold(io, sys::NamedFile{unit, output, path, sys::identifyFile(path), mayBe});
}

} // namespace lf
