/*
 * Flattens a grid with its nodal fields, or a fill's result, into a Python tuple, and rebuilds the
 * record from such a tuple. Members are told apart by position alone, so each writer and its
 * reader must change together. The readers check tuple and byte lengths first, then array sizes
 * against the stored counts, then node indices. The grid is rebuilt before the rest because its
 * checked numNod sizes the nodal fields and the flags. A failed check throws, so no half-filled
 * record is returned.
 */
#include "pickling.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <pybind11/stl.h>

#include "common/nodal_field_table.h"

namespace py = pybind11;

namespace lf::pymod {

namespace {

// Raised as a Python ValueError by pybind11: a state that is not one this
// module made.
[[noreturn]] void badState(const std::string& what) {
    throw py::value_error("lithfill: cannot unpickle: " + what);
}

// Copies the storage as it lies in memory, with neither a count nor a type beside it; both must be
// known again by the reader.
template <class T>
py::bytes bytesOf(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// The inverse of bytesOf. The element count comes from the byte length: 24 bytes give three
// doubles, while 20 are refused because 20 % 8 leaves 4. T must be the type that was written,
// since the length is the only thing tested.
template <class T>
std::vector<T> vectorOf(const py::handle& h, const char* what) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!py::isinstance<py::bytes>(h)) badState(std::string(what) + " is not bytes");
    const std::string s = h.cast<std::string>();
    if (s.size() % sizeof(T) != 0) badState(std::string(what) + " has a size that is not a whole number of values");
    std::vector<T> v(s.size() / sizeof(T));
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (!s.empty()) std::memcpy(v.data(), s.data(), s.size());
    return v;
}

// The order here is the order of the indices in gridOf. The title goes as bytes because a Python
// str would have to be decoded as UTF-8, which fails on other text.
py::tuple gridTuple(const FiniteElementGrid& g) {
    return py::make_tuple(py::bytes(g.title), g.numNod, g.nRealN, g.nFakeN, g.N1000, g.brief, bytesOf(g.theta),
                          bytesOf(g.phi), g.numEl, bytesOf(g.elementNodes), bytesOf(g.elementLR), g.nFl,
                          bytesOf(g.faultNodes), bytesOf(g.faultDips), bytesOf(g.faultOffset), bytesOf(g.faultLR),
                          g.greatestFaultOffset);
}

FiniteElementGrid gridOf(const py::handle& h) {
    const auto t = h.cast<py::tuple>();
    if (t.size() != 17) badState("a grid's state has the wrong length");
    FiniteElementGrid g;
    g.title = t[0].cast<std::string>();
    g.numNod = t[1].cast<int>();
    g.nRealN = t[2].cast<int>();
    g.nFakeN = t[3].cast<int>();
    g.N1000 = t[4].cast<int>();
    g.brief = t[5].cast<bool>();
    g.theta = vectorOf<double>(t[6], "theta");
    g.phi = vectorOf<double>(t[7], "phi");
    g.numEl = t[8].cast<int>();
    g.elementNodes = vectorOf<std::array<int, 3>>(t[9], "the elements");
    g.elementLR = vectorOf<int>(t[10], "the elements' LR numbers");
    g.nFl = t[11].cast<int>();
    g.faultNodes = vectorOf<std::array<int, 4>>(t[12], "the fault elements");
    g.faultDips = vectorOf<std::array<double, 2>>(t[13], "the fault dips");
    g.faultOffset = vectorOf<double>(t[14], "the fault offsets");
    g.faultLR = vectorOf<int>(t[15], "the fault elements' LR numbers");
    g.greatestFaultOffset = t[16].cast<double>();
    // Every index the bindings follow must stay inside its array.
    const auto nodes = static_cast<std::size_t>(g.numNod) + 1;
    // Each array holds one slot more than its count, so 100 nodes need 101 values in theta.
    // Negative counts are refused separately: a count of -1 would give an expected size of 0 and
    // match an empty array.
    if (g.numNod < 0 || g.numEl < 0 || g.nFl < 0 || g.theta.size() != nodes || g.phi.size() != nodes ||
        g.elementNodes.size() != static_cast<std::size_t>(g.numEl) + 1 ||
        g.elementLR.size() != static_cast<std::size_t>(g.numEl) + 1 ||
        g.faultNodes.size() != static_cast<std::size_t>(g.nFl) + 1 ||
        g.faultDips.size() != static_cast<std::size_t>(g.nFl) + 1 ||
        g.faultOffset.size() != static_cast<std::size_t>(g.nFl) + 1 ||
        g.faultLR.size() != static_cast<std::size_t>(g.nFl) + 1)
        badState("a grid's arrays do not match its counts");
    // Rows count from 1, so row 0 is neither checked nor required to hold valid nodes. Node
    // numbers run from 1 to numNod, and 0 is refused.
    for (std::size_t e = 1; e < g.elementNodes.size(); ++e)
        for (const int k : g.elementNodes[e])
            if (k < 1 || k > g.numNod) badState("an element names a node the grid does not have");
    for (std::size_t e = 1; e < g.faultNodes.size(); ++e)
        for (const int k : g.faultNodes[e])
            if (k < 1 || k > g.numNod) badState("a fault element names a node the grid does not have");
    return g;
}

// Position f in the tuple is entry f of nodalFieldTable. Reordering that table changes what a
// stored state means, though its length still matches.
py::tuple nodalTuple(const NodalFields& n) {
    py::tuple t(nodalFieldTable.size());
    for (std::size_t f = 0; f < nodalFieldTable.size(); ++f) t[f] = bytesOf(n.*nodalFieldTable[f].member);
    return t;
}

// numNod must already have passed gridOf, as its sign is not tested here.
NodalFields nodalOf(const py::handle& h, int numNod) {
    const auto t = h.cast<py::tuple>();
    if (t.size() != nodalFieldTable.size()) badState("the nodal fields' state has the wrong length");
    NodalFields n;
    for (std::size_t f = 0; f < nodalFieldTable.size(); ++f) {
        // The reference goes through the table's pointer to member, so the assignment below fills
        // n itself.
        std::vector<double>& values = n.*nodalFieldTable[f].member;
        values = vectorOf<double>(t[f], "a nodal field");
        if (values.size() != static_cast<std::size_t>(numNod) + 1) badState("a nodal field has the wrong size");
    }
    return n;
}

} // namespace

py::tuple gridState(const GridRecord& g) { return py::make_tuple(gridTuple(g.grid), nodalTuple(g.nodal)); }

GridRecord gridFromState(const py::tuple& t) {
    if (t.size() != 2) badState("a Grid's state has the wrong length");
    GridRecord g;
    g.grid = gridOf(t[0]);
    g.nodal = nodalOf(t[1], g.grid.numNod);
    return g;
}

py::tuple outcomeState(const FillOutcome& r) {
    const NodeTally& c = r.tally;
    // Slot 0 holds the node count, which shifts every entry of counts up by one.
    py::tuple tally(1 + c.counts.size());
    tally[0] = c.nodes;
    for (std::size_t i = 0; i < c.counts.size(); ++i) tally[1 + i] = c.counts[i];
    py::list notes, log;
    for (const std::string& n : r.notes) notes.append(py::bytes(n));
    for (const std::string& record : r.log) log.append(py::bytes(record));
    // The samples are laid end to end, so two of them become ten doubles; outcomeFromState cuts
    // them back into fives.
    std::vector<double> sampled;
    for (const auto& s : r.sampled) sampled.insert(sampled.end(), s.begin(), s.end());
    return py::make_tuple(gridTuple(r.grid), nodalTuple(r.nodal), bytesOf(r.flags), mantleKindNumber(r.mantleKind),
                          tally, log, py::bytes(r.console), notes, bytesOf(sampled));
}

FillOutcome outcomeFromState(const py::tuple& t) {
    // The ninth member, the values sampled, is absent from the state of an earlier version.
    if (t.size() != 8 && t.size() != 9) badState("a FillResult's state has the wrong length");
    FillOutcome r;
    r.grid = gridOf(t[0]);
    r.nodal = nodalOf(t[1], r.grid.numNod);
    r.flags = vectorOf<std::uint16_t>(t[2], "the flags");
    if (r.flags.size() != static_cast<std::size_t>(r.grid.numNod) + 1) badState("the flags have the wrong size");
    const int kind = t[3].cast<int>();
    // Tested before the cast, so that mantleKind cannot receive a number outside the two kinds.
    if (kind != 1 && kind != 2) badState("the mantle kind is neither 1 nor 2");
    r.mantleKind = static_cast<MantleKind>(kind);
    const auto c = t[4].cast<py::tuple>();
    if (c.size() != 1 + r.tally.counts.size()) badState("the tally has the wrong length");
    r.tally.nodes = c[0].cast<int>();
    for (std::size_t i = 0; i < r.tally.counts.size(); ++i) r.tally.counts[i] = c[1 + i].cast<int>();
    // The log's records; an earlier version kept the log's text whole, a
    // line a record.
    if (py::isinstance<py::list>(t[5])) {
        for (const py::handle record : t[5].cast<py::list>()) r.log.push_back(record.cast<std::string>());
    } else {
        const std::string text = t[5].cast<std::string>();
        for (std::size_t at = 0; at < text.size();) {
            // When no newline is left, find gives npos and min turns it into the end of the text.
            // "a\nb\n" gives "a" and "b" with no empty record after them, while a blank line in
            // the middle is kept as an empty record.
            const std::size_t end = std::min(text.find('\n', at), text.size());
            r.log.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    r.console = t[6].cast<std::string>();
    for (const py::handle n : t[7].cast<py::list>()) r.notes.push_back(n.cast<std::string>());
    if (t.size() == 9) {
        const auto sampled = vectorOf<double>(t[8], "the values sampled");
        // Either no samples at all or five values for each flag, slot 0 included: 100 nodes have
        // 101 flags and so need 505 values.
        if (sampled.size() % 5 != 0 || (!sampled.empty() && sampled.size() / 5 != r.flags.size()))
            badState("the values sampled have the wrong size");
        for (std::size_t k = 0; k < sampled.size(); k += 5)
            r.sampled.push_back({sampled[k], sampled[k + 1], sampled[k + 2], sampled[k + 3], sampled[k + 4]});
    }
    return r;
}

} // namespace lf::pymod
