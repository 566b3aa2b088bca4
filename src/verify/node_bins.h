#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "verify/key_table.h"

namespace lf {

// The counting sort that both node searches bin their nodes with: nodeAt(k),
// k = 0..n-1, gives the nodes in increasing index order and keyOf(node) the
// key of its cell. Cells are numbered in order of first use (cells maps a key
// to its number); cellStart[c] is the first entry of cell c in members (one
// extra entry at the end), and the nodes of a cell keep their order.
template <class NodeAt, class KeyOf>
void binNodes(std::size_t n, NodeAt nodeAt, KeyOf keyOf, KeyTable& cells, std::vector<int>& cellStart,
              std::vector<int>& members) {
    cells.reset(n);
    std::vector<int> cellOf(n);
    std::vector<int> count;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t key = keyOf(nodeAt(k));
        bool inserted = false;
        int& cell = cells.insert(key, static_cast<int>(count.size()), inserted);
        if (inserted) count.push_back(0);
        ++count[static_cast<std::size_t>(cell)];
        cellOf[k] = cell;
    }
    cellStart.assign(count.size() + 1, 0);
    for (std::size_t c = 0; c < count.size(); ++c) cellStart[c + 1] = cellStart[c] + count[c];
    std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
    members.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) members[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[k])]++)] = nodeAt(k);
}

} // namespace lf
