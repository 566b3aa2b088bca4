/*
 * Sorts the directed sides of a grid into groups by start node and answers side look-ups from
 * those groups. buildSideTable has to fill a table before hasOtherElementWithSide or
 * faultAlongSide reads it, since both scan the entries from start[from] up to start[from + 1].
 */
#include "verify/side_table.h"

namespace lf {
namespace {

// Counting sort of (from, to, owner) triples by from, keeping their order.
template <class ForEachSide>
void group(int numNod, SideTable::Group& g, ForEachSide forEachSide) {
    // Counts go one slot above their node, so the running sum turns them into first positions.
    // With numNod = 3 and sides starting at nodes 1, 1 and 3, start becomes 0, 0, 2, 2, 3: node 2
    // has an empty range.
    g.start.assign(static_cast<std::size_t>(numNod) + 2, 0);
    forEachSide([&](int from, int, int) { ++g.start[from + 1]; });
    for (int i = 1; i <= numNod + 1; ++i) g.start[i] += g.start[i - 1];
    const std::size_t total = static_cast<std::size_t>(g.start[numNod + 1]);
    g.to.resize(total);
    g.owner.resize(total);
    // The write positions advance in a copy, which leaves start intact. forEachSide runs twice and
    // must give the same sides both times.
    std::vector<int> fill(g.start.begin(), g.start.end() - 1);
    forEachSide([&](int from, int to, int owner) {
        const int slot = fill[from]++;
        g.to[slot] = to;
        g.owner[slot] = owner;
    });
}

// The lowest owner of a side from `from` to `to`, 0 if none.
int firstOwner(const SideTable::Group& g, int from, int to) {
    for (int s = g.start[from]; s < g.start[from + 1]; ++s)
        if (g.to[s] == to) return g.owner[s];
    return 0;
}

} // namespace

void buildSideTable(const FiniteElementGrid& grid, SideTable& table) {
    group(grid.numNod, table.elementSides, [&](auto add) {
        for (int e = 1; e <= grid.numEl; ++e) {
            const auto& n = grid.elementNodes[e];
            add(n[1], n[2], e);
            add(n[2], n[0], e);
            add(n[0], n[1], e);
        }
    });
    group(grid.numNod, table.nearSides, [&](auto add) {
        for (int f = 1; f <= grid.nFl; ++f) add(grid.faultNodes[f][0], grid.faultNodes[f][1], f);
    });
    group(grid.numNod, table.farSides, [&](auto add) {
        for (int f = 1; f <= grid.nFl; ++f) add(grid.faultNodes[f][2], grid.faultNodes[f][3], f);
    });
}

bool hasOtherElementWithSide(const SideTable& table, int k, int from, int to) {
    const SideTable::Group& g = table.elementSides;
    for (int s = g.start[from]; s < g.start[from + 1]; ++s)
        if (g.to[s] == to && g.owner[s] != k) return true;
    return false;
}

int faultAlongSide(const SideTable& table, int A, int B, bool& throughNear) {
    const int near = firstOwner(table.nearSides, B, A);
    const int far = firstOwner(table.farSides, B, A);
    // Zero means no match and must not win as the lower number. Near 7 with far 4 gives 4; near 4
    // with far 4 gives the near side.
    if (near != 0 && (far == 0 || near <= far)) {
        throughNear = true;
        return near;
    }
    throughNear = false;
    return far;
}

} // namespace lf
