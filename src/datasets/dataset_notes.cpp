/*
 * Turns a grid and the counts of its values into the text a run prints about it: one note line and
 * any check lines. summarizeValues makes a single pass over the values; summarizeDataset copies
 * the facts of the grid and of that pass into a DatasetSummary and then runs the checks, which
 * look only at that summary. datasetNote and datasetCheckLines format the result. The pass must
 * have used the cuts of the same role, since the messages name those thresholds beside the counts.
 */
#include "datasets/dataset_notes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "common/quoted_text.h"
#include "datasets/mantle_kind.h"
#include "datasets/shortest_number.h"

namespace lf {
namespace {

// Three significant digits: 300 of 20000 gives "1.5 %". whole must not be 0; valueCheck returns
// before it gets here when no value is present.
std::string percent(std::size_t part, std::size_t whole) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3g %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return b;
}

// More than 1 % of the values present, in whole numbers.
bool overOnePercent(std::size_t part, std::size_t present) { return part * 100 > present; }

// The values of one type in one pass, missing values left out.
template <class T, class Get, class Missing>
void scan(ValueSummary& s, std::size_t n, const T* p, Get get, Missing isMissing) {
    // Missing is tested on the stored number, before get converts it, so a marker for a missing
    // value never enters the range or the counts.
    for (std::size_t k = 0; k < n; ++k) {
        if (isMissing(p[k]))
            s.addMissing();
        else
            s.add(get(p[k]));
    }
}

// Only the mantle dataset has a second unit to expect. Without a kind, or with boundary depths, it
// falls back to the unit of depths.
const ExpectedUnit& expectedUnit(DatasetRole role, std::optional<MantleKind> mantleKind) {
    const DatasetInfo& d = datasetInfo(role);
    return role == DatasetRole::Mantle && mantleKind == MantleKind::TravelTime ? d.expectedTravelTime : d.expected;
}

// The first likely mistake that the values show, if any.
std::string valueCheck(const DatasetSummary& s) {
    // An empty dataset carries the range 0 to 0, which the tests below would judge as data: a
    // crustal thickness without values would be reported as being in km, for its largest value of
    // 0.
    if (s.present == 0) return {};
    const std::size_t n = s.present;
    // The cuts of the counts, as the messages give them.
    const std::string low = shortestNumber(s.cuts.lowCut), high = shortestNumber(s.cuts.highCut),
                      top = shortestNumber(s.cuts.topCut);
    // Within a role the first test that holds gives the message, so the order of the tests decides
    // which mistake is named.
    switch (s.role) {
    // The range 0..1 lies inside -12..12 and so has to be tested first: values from 0.03 to 0.4
    // suggest heat-flow, while values from -9.5 to 7.2 suggest km.
    case DatasetRole::Elevation:
        // A constant grid is a deliberate stand-in, not a mistake of units.
        if (s.max > s.min && s.min >= 0.0 && s.max <= 1.0)
            return "every value lies within 0..1: a heat-flow dataset (W/m**2)? (elevations in m expected)";
        if (s.max > s.min && s.min >= -12.0 && s.max <= 12.0)
            return "every value lies within -12..12: elevations in km? (m expected)";
        break;
    case DatasetRole::HeatFlow:
        // With 20000 values present, 300 above the top cut are enough (300 * 100 > 20000) but 200
        // are not, so a few outliers raise no check. The low side tells the two mistakes apart:
        // heat-flow in the wrong unit is too large but seldom negative, while elevations fall on
        // both sides.
        if (overOnePercent(s.aboveTop, n)) {
            if (overOnePercent(s.belowLow, n))
                return percent(s.aboveTop, n) + " of the values are above " + top + " W/m**2 and " +
                       percent(s.belowLow, n) + " below " + low +
                       ": an elevation dataset (m)? (heat-flow in W/m**2 expected)";
            return percent(s.aboveTop, n) + " of the values are above " + top +
                   " W/m**2: heat-flow in mW/m**2? (W/m**2 expected)";
        }
        break;
    case DatasetRole::SeafloorAge:
        // Negative ages are tested first. The second test needs every value at or above the high
        // cut: a grid filled with one marker has no spread and passes, while values from 5000 to
        // 45000 are reported.
        if (overOnePercent(s.belowLow, n))
            return percent(s.belowLow, n) +
                   " of the ages are negative: unknown ages must be " + high + " Ma or more (an age of 0 or less is taken as a "
                   "spreading ridge)";
        // Unknown ages are one large marker; values that are all 200 or more
        // and spread over thousands are not ages. (max - min cannot overflow:
        // both are 200 or more.)
        if (s.belowHigh == 0 && s.max - s.min > 1000.0)
            return "no value is below " + high + " Ma (no seafloor age is known) and they range from " + shortestNumber(s.min) + " to " +
                   shortestNumber(s.max) + ": a crustal-thickness dataset (m)? (ages in Ma expected)";
        break;
    case DatasetRole::CrustalThickness:
        // A thickness in km would also meet the next test, all its values being below 1000, so the
        // largest value is looked at first. Ages with a marker such as 9999 for unknown ones get
        // past this test and are caught by the next.
        if (s.max < 200.0) return "the largest value is " + shortestNumber(s.max) + ": thickness in km? (m expected)";
        if (overOnePercent(s.belowHigh, n))
            return percent(s.belowHigh, n) +
                   " of the values are below " + high + " m: a seafloor-age dataset (Ma)? (thickness in m expected)";
        break;
    case DatasetRole::Mantle:
        if (s.mantleKind == MantleKind::TravelTime && s.max == s.min)
            return "taken as travel-time anomalies (kind 1), but every value is " + shortestNumber(s.min) +
                   ": the values do not vary";
        // S-wave delays of the upper mantle stay within a few seconds; values
        // beyond 10 s spanning less than 100 are more likely regional boundary
        // depths in km.
        if (s.mantleKind == MantleKind::TravelTime && (s.max > 10.0 || s.min < -10.0))
            return "taken as travel-time anomalies (kind 1), but the values range from " + shortestNumber(s.min) + " to " +
                   shortestNumber(s.max) + " s: boundary depths in km? (m expected)";
        // Depths in km that span 100 or more, such as 60 to 280, are taken as kind 2 and are
        // noticed here by their small maximum. Those that span less are taken as kind 1 and left
        // to the test above.
        if (s.mantleKind == MantleKind::BoundaryDepth && s.max < 1000.0)
            return "taken as boundary depths (kind 2), but the largest value is " + shortestNumber(s.max) +
                   ": depths in km? (m expected)";
        break;
    }
    // An empty string means that nothing looked wrong; summarizeDataset then adds no check.
    return {};
}

// What the declared units leave doubtful: units the library cannot read
// (the values are then taken as they are), or, for the mantle dataset, a
// declared kind of unit that the span of the values contradicts.
std::string unitsCheck(const DatasetSummary& s) {
    if (s.fileKind == DataFileKind::Text) return {};
    const std::string attribute = std::string(s.fileKind == DataFileKind::Memory ? "the" : "the netCDF") +
                                  " units attribute " + quote(s.units);
    const DeclaredUnits& d = s.declared;
    if (d.reading == DeclaredUnits::Reading::Unreadable) {
        const ExpectedUnit& e = expectedUnit(s.role, s.mantleKind);
        return attribute + " cannot be read as a unit (" + d.whyUnreadable + "): the values are taken as they are, in the " +
               e.shown + " expected for " + datasetRoleName(s.role);
    }
    // The kind already taken stands and the declared unit only raises a doubt. A unit of time with
    // values from 0 to 250, for example, is reported as taken for boundary depths, because the
    // span is 250.
    if (s.role == DatasetRole::Mantle && d.saysMantleKind && s.mantleKind && *s.mantleKind != d.mantleKind) {
        const long double span = static_cast<long double>(s.max) - static_cast<long double>(s.min);
        char b[48];
        std::snprintf(b, sizeof b, "%.10Lg", span);
        return d.mantleKind == MantleKind::TravelTime
                   ? attribute + " is a time, as travel-time anomalies are, but the values span " + b +
                         ", 100 or more: taken as boundary depths (kind 2)"
                   : attribute + " is a length, as boundary depths are, but the values span " + b +
                         ", less than 100: taken as travel-time anomalies (kind 1)";
    }
    return {};
}

// The lattice's extent: latitudes beyond the poles, or longitudes around
// more than the circle, by more than a cell. The header allows either, so
// these are checks only. In long double, which holds any sum or difference
// of doubles without overflow.
std::vector<std::string> coordinateChecks(const DatasetSummary& s) {
    std::vector<std::string> c;
    // An axis without nodes has no extent to judge.
    if (s.nLon <= 0 || s.nLat <= 0) return c;
    using L = long double;
    // The latitudes may be given in either order and the step may be negative, so the ends are
    // sorted and the cell is taken as a magnitude.
    const L south = std::min<L>(s.latMin, s.latMax), north = std::max<L>(s.latMin, s.latMax);
    const L latCell = s.dLat < 0 ? -static_cast<L>(s.dLat) : static_cast<L>(s.dLat);
    // One cell of slack lets through lattices whose outer nodes lie just past the pole: with cells
    // of 1 degree, 90.5 passes and 91.5 is reported.
    if (north > 90.0L + latCell || south < -90.0L - latCell)
        c.push_back("the latitudes run from " + shortestNumber(s.latMin) + " to " + shortestNumber(s.latMax) +
                    ", beyond -90..90 by more than a cell (" + shortestNumber(s.dLat) +
                    "): latitudes in degrees expected");
    const L span = static_cast<L>(s.lonMax) - static_cast<L>(s.lonMin);
    const L lonCell = s.dLon < 0 ? -static_cast<L>(s.dLon) : static_cast<L>(s.dLon);
    // A lattice that repeats its first meridian, from -180 to 180, spans 360 and passes. With
    // cells of 1 degree, 0 to 361 still passes and 0 to 362 is reported.
    if ((span < 0 ? -span : span) > 360.0L + lonCell)
        c.push_back("the longitudes run from " + shortestNumber(s.lonMin) + " to " + shortestNumber(s.lonMax) +
                    ", more than 360 degrees plus a cell (" + shortestNumber(s.dLon) + ")");
    return c;
}

std::string unitAndFile(const DatasetSummary& s) {
    return "unit " + std::to_string(s.unit) + " (file " + quote(s.path) + ")";
}

} // namespace

const char* datasetRoleName(DatasetRole role) { return datasetInfo(role).name; }

ValueSummary summarizeValues(const DataGrid& g, const ValueCuts& cuts) {
    ValueSummary s(cuts);
    // A grid held in part stores fewer values than its lattice has nodes, so the smaller count
    // keeps the scan inside the storage.
    const std::size_t n = std::min(g.count(), g.values.count);
    switch (g.values.type) {
    case ValueType::Float32:
        scan(s, n, g.values.float32(), [](float v) { return static_cast<double>(v); },
             [](float v) { return std::isnan(v); });
        break;
    case ValueType::Int16: {
        // The unpacking rule is copied once and captured by both functions, which take the packed
        // number: one tells whether it is missing, the other gives its value.
        const Int16Unpacking u = g.unpack16;
        scan(s, n, g.values.int16(), [u](std::int16_t v) { return u.value(v); },
             [u](std::int16_t v) { return u.missing(v); });
        break;
    }
    case ValueType::Float64:
        scan(s, n, g.values.float64(), [](double v) { return v; }, [](double v) { return std::isnan(v); });
        break;
    }
    return s;
}

// The checks must come after all the assignments, because they read the role, kind, units,
// lattice, range and counts from s and not from g.
DatasetSummary summarizeDataset(const DataGrid& g, const ValueSummary& values, DatasetRole role,
                                std::optional<MantleKind> mantleKind) {
    DatasetSummary s;
    s.role = role;
    s.unit = g.unit;
    s.path = g.file;
    s.fileKind = g.fileKind;
    s.variable = g.variable;
    s.units = g.units;
    s.registration = g.registration;
    // Copies the lattice in one step into the GridFrame base and leaves the other fields of the
    // summary alone.
    static_cast<GridFrame&>(s) = g;
    s.count = g.count();
    // A kind passed along with another role is dropped, so the field is set for the mantle dataset
    // only.
    s.mantleKind = role == DatasetRole::Mantle ? mantleKind : std::nullopt;
    s.declared = g.declaredUnits;
    s.lengthOneDimensions = g.lengthOneDimensions;
    if (g.inPart) {
        s.inPart = true;
        s.inBands = g.partRead.inBands;
        // After a read in bands the grid keeps only the values for the points, so its own count
        // would be too low and the reader's tally is taken.
        s.valuesRead = s.inBands ? g.partRead.valuesRead : g.values.count;
        s.blocksRead = g.partRead.blocksRead;
        s.blocks = g.partRead.blocks;
        s.blockName = g.partRead.blockName;
    }
    s.missing = values.missing;
    s.present = values.present;
    // The range is 0 to 0 when no value is present.
    s.min = values.present > 0 ? values.min : 0.0;
    s.max = values.present > 0 ? values.max : 0.0;
    s.cuts = values.cuts;
    s.belowLow = values.belowLow;
    s.belowHigh = values.belowHigh;
    s.aboveTop = values.aboveTop;
    // The order here is the order of the printed lines: values, units, coordinates, then what the
    // reader itself noticed.
    if (std::string c = valueCheck(s); !c.empty()) s.checks.push_back(std::move(c));
    if (std::string c = unitsCheck(s); !c.empty()) s.checks.push_back(std::move(c));
    for (std::string& c : coordinateChecks(s)) s.checks.push_back(std::move(c));
    for (const std::string& c : g.readerChecks) s.checks.push_back(c);
    return s;
}

// Takes the cuts from the role's table entry, which keeps the counts in step with the thresholds
// that the messages print.
DatasetSummary summarizeDataset(const DataGrid& g, DatasetRole role, std::optional<MantleKind> mantleKind) {
    return summarizeDataset(g, summarizeValues(g, datasetInfo(role).cuts), role, mantleKind);
}

// Appends clause after clause to one line, each optional part bringing its own leading comma or
// semicolon, so that any of them can be absent.
std::string datasetNote(const DatasetSummary& s) {
    std::string t = "lithfill2023: " + unitAndFile(s) + ": " + datasetRoleName(s.role) + ", " + dataFileKindName(s.fileKind) + std::string(", ") +
                    std::to_string(s.nLon) + " x " + std::to_string(s.nLat) + " values (nLon x nLat), ";
    if (s.inPart) {
        // How much was read, as a share of the stored blocks to one decimal.
        char share[32];
        // 3 of 40 blocks gives "7.5"; without blocks the share is 0.0, which avoids a division by
        // zero.
        std::snprintf(share, sizeof share, "%.1f",
                      s.blocks > 0 ? 100.0 * static_cast<double>(s.blocksRead) / static_cast<double>(s.blocks) : 0.0);
        // Both texts end in "of those, " so that the range, or "none present", reads on as part of
        // the same sentence.
        t += s.inBands ? "read in bands for the means over the nodes' parts: the " + std::to_string(s.valuesRead) +
                             " values of " + share + " % of " + std::to_string(s.blocks) + " " + s.blockName + "; of those, "
                       : "read in part: the " + std::to_string(s.valuesRead) + " values the nodes' samples take, from " +
                             share + " % of " + std::to_string(s.blocks) + " " + s.blockName + "; of those, ";
    }
    // The range 0 to 0 of a dataset without values must not be printed as if it had been found.
    if (s.present == 0) {
        t += "none present";
    } else {
        t += "from " + shortestNumber(s.min) + " to " + shortestNumber(s.max);
    }
    if (s.missing > 0) t += ", " + std::to_string(s.missing) + " missing";
    if (s.role == DatasetRole::Mantle) {
        // The span as the kind rule takes it, shown without overflowing.
        const long double span = static_cast<long double>(s.max) - static_cast<long double>(s.min);
        char b[48];
        // Ten significant digits hide the tail of binary rounding: 0.3 - 0.1 is shown as 0.2.
        std::snprintf(b, sizeof b, "%.10Lg", span);
        // Printed from the constant, so that the note follows the rule if the cut is changed.
        const std::string cut = shortestNumber(mantleKindSpan);
        t += s.mantleKind == MantleKind::BoundaryDepth ? std::string("; taken as boundary depths (kind 2): the values span ") + b +
                                         ", " + cut + " or more"
                                   : std::string("; taken as S-wave travel-time anomalies (kind 1): the values span ") +
                                         b + ", less than " + cut;
    }
    // Only a conversion is told here; a unit that could not be read is left to unitsCheck.
    if (s.declared.reading == DeclaredUnits::Reading::Converted)
        t += "; converted from " + escapedText(s.units) + " to " + s.declared.convertedTo;
    if (!s.lengthOneDimensions.empty()) {
        std::string names;
        // The separator goes before each name but the first, and the wording around the names
        // follows their number.
        for (const std::string& d : s.lengthOneDimensions) names += (names.empty() ? "" : ", ") + quote(d);
        t += "; taken as 2-D: " + std::string(s.lengthOneDimensions.size() == 1 ? "its dimension " : "its dimensions ") +
             names + (s.lengthOneDimensions.size() == 1 ? " has" : " have") + " length 1";
    }
    return t;
}

// Each check gets a line of its own with the unit, file and role in front, so it can be understood
// apart from the note. Without checks the result is empty.
std::vector<std::string> datasetCheckLines(const DatasetSummary& s) {
    std::vector<std::string> lines;
    for (const auto& c : s.checks)
        lines.push_back("lithfill2023: check: " + unitAndFile(s) + ": " + datasetRoleName(s.role) + ": " + c);
    return lines;
}

} // namespace lf
