#include "verify/side_table.h"

namespace lf {

void buildSideTable(const FiniteElementGrid& grid, SideTable& table) {
    table.elementSides.reset(3 * static_cast<std::size_t>(grid.numEl));
    table.firstElement.clear();
    table.otherElement.clear();
    for (int e = 1; e <= grid.numEl; ++e) {
        const auto& n = grid.elementNodes[e];
        const int from[3] = {n[1], n[2], n[0]};
        const int to[3] = {n[2], n[0], n[1]};
        for (int s = 0; s < 3; ++s) {
            bool inserted = false;
            int& entry = table.elementSides.insert(pairKey(from[s], to[s]),
                                                   static_cast<int>(table.firstElement.size()), inserted);
            if (inserted) {
                table.firstElement.push_back(e);
                table.otherElement.push_back(0);
            } else if (table.otherElement[entry] == 0 && table.firstElement[entry] != e) {
                table.otherElement[entry] = e;
            }
        }
    }
    table.nearSides.reset(static_cast<std::size_t>(grid.nFl));
    table.farSides.reset(static_cast<std::size_t>(grid.nFl));
    for (int f = 1; f <= grid.nFl; ++f) {
        const auto& n = grid.faultNodes[f];
        bool inserted = false;
        table.nearSides.insert(pairKey(n[0], n[1]), f, inserted);   // keeps the lowest f
        table.farSides.insert(pairKey(n[2], n[3]), f, inserted);
    }
}

bool hasOtherElementWithSide(const SideTable& table, int k, int from, int to) {
    const int* entry = table.elementSides.find(pairKey(from, to));
    if (!entry) return false;
    return table.firstElement[*entry] != k || table.otherElement[*entry] != 0;
}

int faultAlongSide(const SideTable& table, int A, int B, bool& throughNear) {
    const int* near = table.nearSides.find(pairKey(B, A));
    const int* far = table.farSides.find(pairKey(B, A));
    if (near && (!far || *near <= *far)) {
        throughNear = true;
        return *near;
    }
    if (far) {
        throughNear = false;
        return *far;
    }
    return 0;
}

} // namespace lf
