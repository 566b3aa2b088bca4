#include "grid/grid_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/capacities.h"
#include "common/fields.h"
#include "common/free_format.h"
#include "common/run_errors.h"
#include "common/stop.h"
#include "grid/number_line.h"

namespace lf {

namespace {

// The widest latitude taken as a position at all: the single-precision value
// nearest 90.01, so that 90.01 itself is not above it and is refused as a pole.
constexpr double latitudeBound = static_cast<double>(90.01f);
// Nodes nearer a pole than this are refused: the pole is a singular point of
// the spherical coordinates.
constexpr double poleBound = 89.99;

// What the reader has learned about the node numbering from the counts record.
// Counts are non-negative once they have passed their checks, so the sums
// below fit in 64 bits whatever the file says.
struct Numbering {
    std::int64_t nRealN = 0, nFakeN = 0, N1000 = 0;

    // Real nodes are 1..nRealN, fake nodes N1000+1..N1000+nFakeN; nothing else.
    bool legal(std::int64_t v) const {
        return (v >= 1 && v <= nRealN) || (v > N1000 && v <= N1000 + nFakeN);
    }
    // Real nodes keep their number; fake nodes are packed after them.
    int index(std::int64_t v) const {
        return static_cast<int>(v <= nRealN ? v : v - N1000 + nRealN);
    }
    std::int64_t number(std::int64_t i) const { return i <= nRealN ? i : i + N1000 - nRealN; }
};

// The node number of a node record: the value rounded half up by adding 0.5 and
// truncating toward zero. Values beyond any count are clamped; they are illegal
// all the same and show as asterisks in the six-column message field.
std::int64_t nodeNumberFromValue(double v) {
    const double t = std::trunc(v + 0.5);
    if (!(t > -1e15)) return static_cast<std::int64_t>(-1e15);
    if (t > 1e15) return static_cast<std::int64_t>(1e15);
    return static_cast<std::int64_t>(t);
}

// The messages below are the program's exact texts, their spellings
// included: "ERR0R" is written with a zero, and "HORIZONAL" and "pRefIX" stand
// as they are. Do not correct them; the tests hold them to the byte.

[[noreturn]] void stopOnNegative(const MessageSink& out, std::string_view name, std::int64_t value) {
    stopWith(out, {" ", Rec(" ERR0R: ").a(name).a(" (").i(value, 6).a(") IS NEGATIVE.")});
}

// Lists the entries whose read mark is clear (numbers in column 38 + indent)
// under the heading and stops; returns when every entry was read.
template <class NumberOf>
void stopOnUnread(const MessageSink& out, const std::vector<char>& read, std::string_view heading,
                  int indent, NumberOf numberOf) {
    const auto first = std::find(read.begin() + 1, read.end(), char{0});
    if (first == read.end()) return;
    std::vector<std::string> block{std::string(heading)};
    for (std::size_t i = static_cast<std::size_t>(first - read.begin()); i < read.size(); ++i) {
        if (read[i]) continue;
        Rec r(" ");
        r.x(indent).i(numberOf(static_cast<std::int64_t>(i)), 6);
        block.push_back(r.str());
    }
    stopWith(out, block);
}

// An end of file before the last record: a run-time input error that says
// which record was wanted, e.g. "end of file in node record 17 of 850".
[[noreturn]] void endOfFile(const InputUnit& u, const char* kind, int k, int count) {
    throw IoError(u.unit, u.path,
                  "end of file in " + std::string(kind) + " record " + std::to_string(k) + " of " +
                      std::to_string(count));
}

// The next line of the grid file as an 80-character record: longer lines are
// cut, shorter ones blank-padded. False at end of file.
bool readRecord80(InputUnit& u, std::string& record) {
    std::string_view line;
    if (!nextLine(u, line)) return false;
    record.assign(line.substr(0, std::min<std::size_t>(line.size(), 80)));
    record.resize(80, ' ');
    return true;
}

template <class T>
void sizeFromOne(std::vector<T>& v, int count) {
    v.assign(static_cast<std::size_t>(count) + 1, T{});
}

} // namespace


namespace {

// The title record, echoed.
void readTitleRecord(InputUnit& u, const MessageSink& out, std::string& record, FiniteElementGrid& grid) {
    if (!readRecord80(u, record)) throw IoError(u.unit, u.path, "end of file in title record");
    grid.title = record;
    out.lines({" ", " Title of finite-element grid =", " " + grid.title});
}

// The counts record, checked before any storage is sized by it. The echo
// option must be a logical but changes nothing: the grid is never echoed. The
// sums are taken in 64 bits so that no count, however large, wraps into an
// accepted value.
Numbering readCountsRecord(InputUnit& u, const MessageSink& out, const GridCapacities& cap, FiniteElementGrid& grid) {
    int numNod = 0, nRealN = 0, nFakeN = 0, N1000 = 0;
    bool brief = true;
    readFree(u, {numNod, nRealN, nFakeN, N1000, brief});
    grid.brief = true;

    if (std::int64_t{numNod} != std::int64_t{nRealN} + nFakeN)
        stopWith(out, {" ", Rec(" ERR0R: numNod (").i(numNod, 6).a(") IS NOT EQUAL TO SUM"),
                       Rec(" OF nRealN (").i(nRealN, 6).a(") AND nFakeN (").i(nFakeN, 6).a(").")});
    if (nRealN > N1000)
        stopWith(out, {" ", Rec(" ERR0R: nRealN (").i(nRealN, 6).a(") IS GREATER THAN"),
                       Rec(" n1000 (").i(N1000, 6).a(").")});
    if (numNod > cap.maxNod)
        stopWith(out, {" ", " INCREASE ARRAY-SIZE maxNod TO BE AT LEAST",
                       Rec(" THE NUMBER OF NODES (").i(numNod, 6).a(") AND RECOMPILE.")});
    if (2 * std::int64_t{nRealN} > cap.maxDOF)
        stopWith(out, {" ", Rec(" INCREASE ARRAY-SIZE maxDOF TO ").i(2 * std::int64_t{nRealN}, 6).a(" AND RECOMPILE.")});
    // A negative count would pass the checks above (or make them meaningless)
    // and then size the arrays: refuse it here, before any storage is taken.
    if (numNod < 0) stopOnNegative(out, "numNod", numNod);
    if (nRealN < 0) stopOnNegative(out, "nRealN", nRealN);
    if (nFakeN < 0) stopOnNegative(out, "nFakeN", nFakeN);
    // (A negative N1000 has already failed nRealN <= N1000, nRealN being
    // non-negative by now; the check keeps the rule explicit.)
    if (N1000 < 0) stopOnNegative(out, "N1000", N1000);

    grid.numNod = numNod;
    grid.nRealN = nRealN;
    grid.nFakeN = nFakeN;
    grid.N1000 = N1000;
    // The grid is never echoed, whatever the file's option said.
    out.lines({" ", " (Since option \"brief\" = .TRUE., grid will not be echoed here.)"});
    return {nRealN, nFakeN, N1000};
}

// One node record: its number, position, elevation and heat-flow, checked in
// that order and stored under the node's index. The values carry over from one
// record to the next: a null value or a slash leaves the previous record's.
// computed, when not null, holds the nine values of the record read for
// columns 6 to 9, carried over in the same way.
void readNodeRecord(const InputUnit& u, std::string_view line, const MessageSink& out, const Numbering& num,
                    double (&values)[5], double* computed, std::vector<char>& read, FiniteElementGrid& grid,
                    NodalFields& nodal) {
    numberLineValues(line, u, out, 5, values);
    const std::int64_t m = nodeNumberFromValue(values[0]);
    const double lon = values[1], lat = values[2];
    if (!num.legal(m)) stopWith(out, {" ", Rec(" ERR0R: ILLEGAL NODE NUMBER: ").i(m, 6)});
    if (std::abs(lat) > latitudeBound) stopWith(out, {" ", Rec(" ERR0R: ABS(latitude) > 90 AT NODE ").i(m, 6)});
    if (std::abs(lat) > poleBound)
        stopWith(out, {" ", Rec(" ERR0R: NODE ").i(m, 6).a(" LIES ON A POLE."),
                       " THIS IS A SINGULAR POINT OF THE SPHERICAL COORDINATE SYSTEM.",
                       " MOVE THIS NODE, AT LEAST SLIGHTLY."});
    // theta is the colatitude, phi the east longitude, both in radians.
    const auto i = static_cast<std::size_t>(num.index(m));
    read[i] = 1;
    grid.theta[i] = (90.0 - lat) * degToRad;
    grid.phi[i] = lon * degToRad;
    nodal.ELEV[i] = values[3];
    nodal.dQdTdA[i] = values[4];
    if (values[4] < 0.0) stopWith(out, {" NEGATIVE HEAT-FLOW IS NON-PHYSICAL."});
    if (computed != nullptr) {
        numberLineValues(line, u, out, 9, computed);
        nodal.zMNode[i] = computed[5];
        nodal.tLNode[i] = computed[6];
        nodal.chemical_Delta_rho[i] = computed[7];
        nodal.cooling_curvature[i] = computed[8];
    }
}

// The node records, in any order; a node read twice leaves another one unread.
void readNodeRecords(InputUnit& u, const MessageSink& out, const Numbering& num, bool computedColumns,
                     FiniteElementGrid& grid, NodalFields& nodal) {
    const int numNod = grid.numNod;
    sizeFromOne(grid.theta, numNod);
    sizeFromOne(grid.phi, numNod);
    nodal.resize(numNod);
    std::vector<char> read(static_cast<std::size_t>(numNod) + 1, 0);
    double values[5] = {0.0, 0.0, 0.0, 0.0, 0.0};   // zero before the first record
    double computed[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (int k = 1; k <= numNod; ++k) {
        std::string_view line;
        if (!nextLine(u, line)) endOfFile(u, "node", k, numNod);
        readNodeRecord(u, line, out, num, values, computedColumns ? computed : nullptr, read, grid, nodal);
    }
    stopOnUnread(out, read, " THE FOLLOWING NODES WERE NEVER READ:", 36,
                 [&](std::int64_t i) { return num.number(i); });
}

// The count record before the elements or the fault elements: within its
// capacity (named in the message with the kind of entry), never negative.
int readCountRecord(InputUnit& u, const MessageSink& out, int capacity, std::string_view capacityName,
                    std::string_view entries, std::string_view countName) {
    int count = 0;
    readFree(u, {count});
    if (count > capacity)
        stopWith(out, {" ", Rec(" INCREASE PARAMETER ").a(capacityName).a(" TO BE AT LEAST EQUAL"),
                       Rec(" TO THE NUMBER OF ").a(entries).a(" (").i(count, 6).a(") AND RECOMPILE.")});
    if (count < 0) stopOnNegative(out, countName, count);
    return count;
}

// One element or fault-element record: the free-format values of the line
// without its LR number, which is returned.
int readLRRecord(InputUnit& u, std::string& record, std::string& shortLine, const char* kind, int k, int count,
                 std::initializer_list<FreeTarget> targets) {
    if (!readRecord80(u, record)) endOfFile(u, kind, k, count);
    int lr = 0;
    splitLRNumber(record, lr, shortLine, u);
    readFreeText(shortLine, u, targets);
    return lr;
}

// The element records, stored under their own numbers. The values are kept
// from one record to the next, so a record cut short by a slash keeps the
// values of the record before it for the targets it does not reach.
void readElementRecords(InputUnit& u, const MessageSink& out, const Numbering& num, std::string& record,
                        FiniteElementGrid& grid) {
    const int numEl = grid.numEl;
    sizeFromOne(grid.elementNodes, numEl);
    sizeFromOne(grid.elementLR, numEl);
    std::vector<char> read(static_cast<std::size_t>(numEl) + 1, 0);
    std::string shortLine;
    shortLine.reserve(80);
    int e = 0, corner[3] = {0, 0, 0};
    for (int k = 1; k <= numEl; ++k) {
        const int lr = readLRRecord(u, record, shortLine, "element", k, numEl, {e, corner[0], corner[1], corner[2]});
        if (e < 1 || e > numEl) stopWith(out, {" ", Rec(" ERR0R: ILLEGAL ELEMENT NUMBER: ").i(e, 6)});
        read[static_cast<std::size_t>(e)] = 1;
        grid.elementLR[static_cast<std::size_t>(e)] = lr;
        // Every corner must be a real or a fake node number: a number between
        // the two ranges would otherwise be packed onto some other node.
        for (int j = 0; j < 3; ++j) {
            const int v = corner[j];
            if (!num.legal(v)) stopWith(out, {Rec(" NODE NUMBER ").i(v, 6).a(" IS ILLEGAL.")});
            grid.elementNodes[static_cast<std::size_t>(e)][static_cast<std::size_t>(j)] = num.index(v);
        }
    }
    stopOnUnread(out, read, " THE FOLLOWING ELEMENTS WERE NEVER READ:", 39, [](std::int64_t i) { return i; });
}

// A fault dip, given from -90 to 90 degrees, negative toward the n4-n3 side;
// held as the angle from the horizontal on the n1-n2 side, 0 to 180 degrees
// (d < 0 becomes 180 + d), in radians. The message's "HORIZONAL" and
// "pRefIX" are the program's exact text (see above).
double faultDip(const MessageSink& out, double d) {
    if (std::abs(d) > 90.0)
        stopWith(out, {Rec(" ILLEGAL DIP OF ").f(d, 10, 4).a("; SHOULD BE IN RANGE OF -90. TO +90. DEGREES."),
                       " (NOTE: ALL DIPS ARE IN DEGREES FROM THE HORIZONAL;",
                       "  A + pRefIX (OR NONE) INDICATES A DIP TOWARD THE n1-n2 SIDE;",
                       "  A - pRefIX INDICATES A DIP TOWARD THE n4-n3 SIDE.)"});
    if (d < 0.0) d = 180.0 + d;
    return (d + 0.0) * degToRad;   // + 0.0: -0 is held as 0
}

// The fault-element records, stored under their own numbers. Only the offset
// is reset for each record; the other values carry over as for elements.
void readFaultRecords(InputUnit& u, const MessageSink& out, const Numbering& num, std::string& record,
                      FiniteElementGrid& grid) {
    const int nFl = grid.nFl;
    sizeFromOne(grid.faultNodes, nFl);
    sizeFromOne(grid.faultDips, nFl);
    sizeFromOne(grid.faultOffset, nFl);
    sizeFromOne(grid.faultLR, nFl);
    grid.greatestFaultOffset = 0.0;
    std::vector<char> read(static_cast<std::size_t>(nFl) + 1, 0);
    std::string shortLine;
    shortLine.reserve(80);
    int f = 0, fn[4] = {0, 0, 0, 0};
    double dip[2] = {0.0, 0.0};
    for (int k = 1; k <= nFl; ++k) {
        double o = 0.0;
        const int lr = readLRRecord(u, record, shortLine, "fault-element", k, nFl,
                                       {f, fn[0], fn[1], fn[2], fn[3], dip[0], dip[1], o});
        if (f < 1 || f > nFl) stopWith(out, {" ", Rec(" ERR0R: ILLEGAL FAULT NUMBER: ").i(f, 6)});
        const auto fi = static_cast<std::size_t>(f);
        read[fi] = 1;
        grid.faultLR[fi] = lr;
        for (int j = 0; j < 4; ++j) {
            const int v = fn[j];
            if (!num.legal(v))
                stopWith(out, {" ", Rec(" ERR0R: ILLEGAL NODE NUMBER (").i(v, 6).a(") IN FAULT ").i(f, 6)});
            grid.faultNodes[fi][static_cast<std::size_t>(j)] = num.index(v);
        }
        for (int j = 0; j < 2; ++j) grid.faultDips[fi][static_cast<std::size_t>(j)] = faultDip(out, dip[j]);
        if (o < 0.0)
            stopWith(out, {Rec(" ILLEGAL FAULT OFFSET OF ").p1().e(o, 10, 2).a(" FOR FAULT ELEMENT").i(f, 6),
                           " OFFSETS MAY NOT BE NEGATIVE."});
        grid.faultOffset[fi] = o + 0.0;  // -0 is held (and written) as 0
        grid.greatestFaultOffset = std::max(grid.greatestFaultOffset, o);
    }
    stopOnUnread(out, read, " THE FOLLOWING FAULTS WERE NEVER READ:", 36, [](std::int64_t i) { return i; });
}

} // namespace

void readGridFile(InputUnit& u, const MessageSink& out, const GridCapacities& cap, FiniteElementGrid& grid,
                  NodalFields& nodal, bool computedColumns) {
    std::string record;
    record.reserve(80);
    readTitleRecord(u, out, record, grid);
    const Numbering num = readCountsRecord(u, out, cap, grid);
    readNodeRecords(u, out, num, computedColumns, grid, nodal);
    grid.numEl = readCountRecord(u, out, cap.maxEl, "maxEl", "ELEMENTS", "numEl");
    readElementRecords(u, out, num, record, grid);
    grid.nFl = readCountRecord(u, out, cap.maxFEl, "maxFEl", "FAULTS", "nFl");
    readFaultRecords(u, out, num, record, grid);

    // Without any offset the fault friction of the parameter file is moot.
    out(" ");
    if (grid.greatestFaultOffset > 0.0)
        out(Rec(" Greatest fault offset read was ").p1().d(grid.greatestFaultOffset, 10, 2));
    else
        out(" Since fault offsets are all zero, input parameter Byerly will have no effect.");
}

// The capacities arrive as arguments (named *Cap here, as they would shadow the
// build-time constants of the same names).
void readGrid(Units& io, int gridUnit, int messageUnit, int maxDOFCap, int maxElCap, int maxFElCap,
              int maxNodCap, FiniteElementGrid& grid, NodalFields& nodal) {
    // The announcement goes to the screen even when unit 6 is redirected; it
    // comes before the first read, which may ask for the file name.
    writeScreen(io, " ");
    writeScreen(io, " ");
    writeScreen(io, Rec(" Attempting to read finite-element grid (.FEG) file from unit ").i(gridUnit, 3));
    writeScreen(io, " ");

    InputUnit& u = inputUnit(io, gridUnit);
    readGridFile(u, {io, messageUnit}, {maxDOFCap, maxElCap, maxFElCap, maxNodCap}, grid, nodal);
}

} // namespace lf
