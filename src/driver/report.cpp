/*
 * Gathers the facts of a run and turns them into the summary lines, the JSON report and the report
 * file. During the run noteDataset adds one dataset at a time to RunFacts; at the end finishFacts
 * fills in the phase times, the paths and the field statistics. summaryText and reportJson only
 * read those facts, so finishFacts has to come before both. beginReportFile comes before the run
 * and, for a file replaced whole, leaves the unfinished report there until endReportFile puts the
 * final text in its place.
 */
#include "driver/report.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "column/column_flag_table.h"
#include "common/limits.h"
#include "common/nodal_field_table.h"
#include "common/quoted_text.h"
#include "common/unit_numbers.h"
#include "driver/report_bytes.h"
#include "sys/atomic_file.h"
#include "sys/write_all.h"

namespace lf {
namespace {


// Comparisons and copies only: nothing here can meet a trapped operation.
FieldStats statsOf(const std::vector<double>& field, int n) {
    // Nodes count from 1, so element 0 is skipped, and field must hold at least n + 1 values with
    // n at least 1; finishFacts checks both before it calls. The copy lets nth_element reorder
    // values without touching the field.
    std::vector<double> v(field.begin() + 1, field.begin() + 1 + n);
    FieldStats s;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // lo and hi are iterators into v, so their values are taken before nth_element moves the
    // elements.
    s.min = *lo;
    s.max = *hi;
    // The lower middle index: n = 5 gives 2, the third smallest, and n = 4 gives 1, the second
    // smallest.
    const auto mid = v.begin() + (n - 1) / 2;
    std::nth_element(v.begin(), mid, v.end());
    s.median = *mid;
    return s;
}

// What the report says the reader made of a dataset's declared units.
const char* unitsReadingName(DeclaredUnits::Reading r) {
    switch (r) {
    case DeclaredUnits::Reading::AsExpected: return "as expected";
    case DeclaredUnits::Reading::Converted: return "converted";
    case DeclaredUnits::Reading::Unreadable: return "unreadable";
    case DeclaredUnits::Reading::None: break;
    }
    return "none";
}

std::string prefixed(const std::string& line) { return "lithfill2023: summary: " + line + "\n"; }

// A limit as the summary names it: the shortest fixed-point form that reads
// back the same (50, 400000).
std::string limitText(double v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
    return std::string(b, r.ptr);
}

} // namespace

bool writeToFd(int fd, const std::string& text) noexcept { return sys::writeAll(fd, text); }

void noteDataset(Units& io, RunFacts& f, DatasetSummary s, bool quiet) {
    if (s.role == DatasetRole::Mantle) f.mantleKind = s.mantleKind;
    std::string text;
    if (!quiet) text += datasetNote(s) + "\n";
    // A check points at a likely mistake, so it is written even when quiet.
    for (const auto& line : datasetCheckLines(s)) text += line + "\n";
    writeToFd(io.env.errFd, text);
    // Moved last, because the note and the check lines are made from s.
    f.datasets.push_back(std::move(s));
}

void finishFacts(RunFacts& f, const Units& io, const NodalFields& nodal) {
    f.place = endRunPlace();
    // The new grid is complete once the output phase is over.
    if (const auto it = io.outputs.find(unit::log); it != io.outputs.end()) f.logPath = it->second->path;
    // The caller must have set f.completed by now. A run that stops in the output phase leaves the
    // path empty, and the report then gives null for the new grid.
    if (const auto it = io.outputs.find(unit::newGrid); it != io.outputs.end() && (f.completed || f.place.phase == RunPhase::End))
        f.newGridPath = it->second->path;
    const int n = f.tally.nodes;
    f.fieldsKnown = n > 0;
    for (std::size_t i = 0; i < nodalFieldTable.size() && f.fieldsKnown; ++i) {
        const std::vector<double>& values = nodal.*nodalFieldTable[i].member;
        // With element 0 unused, 100 nodes need 101 values. One field that is too short drops the
        // statistics of every field: entries already filled stay in f.fields, but reportJson reads
        // them only when fieldsKnown is true.
        if (values.size() < static_cast<std::size_t>(n) + 1) {
            f.fieldsKnown = false;
            break;
        }
        f.fields[i] = statsOf(values, n);
    }
}

std::string summaryText(const RunFacts& f, const std::string& reportPath) {
    const NodeTally& t = f.tally;
    std::string s;
    s += prefixed(std::to_string(t.nodes) + " nodes computed");
    std::string counted[3];   // by group
    for (std::size_t i = 0; i < columnFlagCount; ++i) {
        const ColumnFlagInfo& c = columnFlagTable[i];
        const std::string n = std::to_string(t.counts[i]);
        std::string& line = counted[static_cast<std::size_t>(c.group)];
        // Warnings and errors put the count first: counts 2 and 0 give "2 A, 0 B" for summary
        // texts A and B.
        if (c.group != FlagGroup::Limit) {
            line += (line.empty() ? "" : ", ") + n + " " + c.summaryText;
            continue;
        }
        // Limits put the count last, after the text and, where boundLead is set, the bound with
        // its unit. An entry with continues set follows a comma, another one a semicolon.
        line += line.empty() ? "" : c.continues ? ", " : "; ";
        line += c.summaryText;
        if (c.boundLead) line += c.boundLead + limitText(c.bound) + c.boundUnit;
        line += " " + n;
    }
    s += prefixed("warnings in the log: " + counted[static_cast<std::size_t>(FlagGroup::Warning)]);
    s += prefixed("errors in the log: " + counted[static_cast<std::size_t>(FlagGroup::Error)]);
    s += prefixed("nodes at limits: " + counted[static_cast<std::size_t>(FlagGroup::Limit)]);
    s += prefixed("log: " + quote(f.logPath));
    s += prefixed("new grid: " + quote(f.newGridPath));
    // finishRun passes an empty path when the report failed, so the summary does not name it.
    if (!reportPath.empty()) s += prefixed("report: " + quote(reportPath));
    return s;
}

std::string reportJson(const RunFacts& f) {
    using json = nlohmann::ordered_json;
    const NodeTally& t = f.tally;
    json j;
    j["program"] = "lithfill2023";
    j["completed"] = f.completed;
    j["exitStatus"] = f.exitStatus;
    if (f.completed) {
        j["stopped"] = nullptr;
    } else {
        j["stopped"] = {{"where", runPhaseName(f.place.phase)}, {"why", f.stoppedWhy}, {"console", f.stoppedConsole}};
    }
    j["nodes"] = t.nodes;
    // gridNodes keeps its starting value of -1 when the run stops before the grid is read.
    j["gridNodes"] = f.gridNodes >= 0 ? json(f.gridNodes) : json(nullptr);
    const char* groupKeys[] = {"warnings", "errors", "limits"};
    // The keys must stand in the order of FlagGroup's values, which index them below. Creating the
    // objects first fixes their place and leaves an empty object for a group without flags.
    for (const char* k : groupKeys) j[k] = json::object();
    for (std::size_t i = 0; i < columnFlagCount; ++i)
        j[groupKeys[static_cast<std::size_t>(columnFlagTable[i].group)]][columnFlagTable[i].reportKey] = t.counts[i];
    json datasets = json::array();
    for (const DatasetSummary& d : f.datasets) {
        json o;
        o["unit"] = d.unit;
        o["role"] = datasetRoleName(d.role);
        o["path"] = d.path;
        o["format"] = dataFileKindName(d.fileKind);
        o["nLon"] = d.nLon;
        o["nLat"] = d.nLat;
        o["min"] = d.present > 0 ? json(d.min) : json(nullptr);
        o["max"] = d.present > 0 ? json(d.max) : json(nullptr);
        o["missing"] = d.missing;
        if (d.fileKind != DataFileKind::Text) {
            o["variable"] = d.variable;
            o["units"] = d.units;
            o["unitsReading"] = unitsReadingName(d.declared.reading);
            if (d.declared.reading == DeclaredUnits::Reading::Converted)
                o["conversion"] = {{"from", d.units}, {"to", d.declared.convertedTo}, {"scale", d.declared.scale},
                                   {"offset", d.declared.offset}};
            if (d.declared.reading == DeclaredUnits::Reading::Unreadable) o["unitsUnreadable"] = d.declared.whyUnreadable;
            if (!d.lengthOneDimensions.empty()) o["lengthOneDimensions"] = d.lengthOneDimensions;
            o["registration"] = d.registration;
        }
        o["checks"] = d.checks;
        // What the range, the missing count and the checks describe: every
        // value, or the values read for the nodes' samples.
        if (f.sample == SampleMode::Area) {
            // The role's numeric value picks the counts, so the roles must follow the order of the
            // entries in f.area. The member is null when the run stopped before the means were
            // taken.
            const auto r = static_cast<std::size_t>(d.role);
            o["area"] = f.area ? json{{"nodesWithMean", (*f.area)[r].nodesWithMean},
                                      {"pointsUsed", (*f.area)[r].pointsUsed},
                                      {"nodesFellBack", (*f.area)[r].nodesFellBack}}
                               : json(nullptr);
        }
        o["read"] = d.inPart ? json{{"whole", false}, {"inBands", d.inBands}, {"values", d.valuesRead},
                                    {"blocksRead", d.blocksRead}, {"blocks", d.blocks}, {"blockName", d.blockName}}
                             : json{{"whole", true}};
        datasets.push_back(std::move(o));
    }
    j["sample"] = sampleModeName(f.sample);
    j["datasets"] = std::move(datasets);
    j["mantleGridKind"] = f.mantleKind ? json(mantleKindNumber(*f.mantleKind)) : json(nullptr);
    json fields = json::object();
    if (f.fieldsKnown)
        for (std::size_t i = 0; i < nodalFieldTable.size(); ++i)
            fields[nodalFieldTable[i].column] = {{"min", f.fields[i].min}, {"median", f.fields[i].median}, {"max", f.fields[i].max}};
    j["fields"] = std::move(fields);
    json seconds = json::object();
    for (const RunPhase p : {RunPhase::Parameters, RunPhase::Grid, RunPhase::Verification, RunPhase::Datasets,
                             RunPhase::Rise, RunPhase::Nodes, RunPhase::Output}) {
        const auto i = static_cast<std::size_t>(p);
        // A phase the run did not reach gets no member, which tells it apart from one that took
        // almost no time.
        if (f.place.entered[i]) seconds[runPhaseName(p)] = f.place.seconds[i];
    }
    j["seconds"] = std::move(seconds);
    j["log"] = f.logPath.empty() ? json(nullptr) : json(f.logPath);
    j["newGrid"] = f.newGridPath.empty() ? json(nullptr) : json(f.newGridPath);
    // Paths and names are bytes: one that is not UTF-8 is kept recoverable.
    keepBytesRecoverable(j);
    // dump throws on a string that is not valid UTF-8, so keepBytesRecoverable has to run first,
    // and only after the last member is set, since it sees just the strings already in j.
    return j.dump(2) + "\n";
}

std::string unfinishedReportJson() {
    using json = nlohmann::ordered_json;
    json j;
    j["program"] = "lithfill2023";
    j["completed"] = false;
    j["exitStatus"] = nullptr;
    j["stopped"] = {{"where", "unknown"},
                    {"why", "the run ended without writing its report: a floating-point fault (exit status 3) or "
                            "a signal ended the process"}};
    return j.dump(2) + "\n";
}

std::string interruptedReportJson(int sig, const char* signalName, const char* where) {
    using json = nlohmann::ordered_json;
    json j;
    j["program"] = "lithfill2023";
    j["completed"] = false;
    // The shell's convention for a process ended by a signal: SIGINT, number 2, gives 130.
    j["exitStatus"] = 128 + sig;
    j["stopped"] = {{"where", where},
                    {"why", std::string("interrupted by ") + signalName +
                                ": the run was ended, its temporary files removed and earlier outputs left as "
                                "they were"}};
    return j.dump(2) + "\n";
}

std::string beginReportFile(const std::string& path, bool* inPlace) {
    sys::AtomicFile f;
    std::string why;
    if (!sys::openAtomic(f, path, why)) return "cannot create the report file: " + why;
    if (inPlace != nullptr) *inPlace = f.inPlace;
    // access tests the permission without opening the target; opening a FIFO for writing here
    // could wait for a reader before the run has begun.
    if (f.inPlace) {
        // Written once, at the end; only whether it can be is seen now.
        if (::access(f.target.c_str(), W_OK) != 0)
            return std::string("cannot create the report file: ") + std::strerror(errno);
        return {};
    }
    // The test stops at the first failure, so the placeholder is committed only once it has been
    // written, and why tells of the step that failed.
    if (!sys::writeAtomic(f, unfinishedReportJson(), why) || !sys::commitAtomic(f, why))
        return "cannot create the report file: " + why;
    return {};
}

std::string endReportFile(const std::string& path, const std::string& text) {
    std::string why;
    if (!sys::replaceFile(path, text, why)) return "cannot write the report file: " + why;
    return {};
}

} // namespace lf
