/*
 * Checks two grids field by field with EXPECT_EQ, so one call reports each field that differs and
 * the calling test goes on afterwards. Floating-point values must match exactly, with no
 * tolerance, so a grid that went through text passes only if the digits written restore the same
 * values.
 */
#pragma once
// Field-by-field comparison of two grids and their elevations and heat-flows.
#include <gtest/gtest.h>

#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"

namespace lf::test {

inline void expectSameGrid(const FiniteElementGrid& x, const NodalFields& xn, const FiniteElementGrid& y,
                           const NodalFields& yn) {
    EXPECT_EQ(x.title, y.title);
    EXPECT_EQ(x.numNod, y.numNod);
    EXPECT_EQ(x.nRealN, y.nRealN);
    EXPECT_EQ(x.nFakeN, y.nFakeN);
    EXPECT_EQ(x.N1000, y.N1000);
    EXPECT_EQ(x.brief, y.brief);
    EXPECT_EQ(x.theta, y.theta);
    EXPECT_EQ(x.phi, y.phi);
    // These two come from the nodal fields, so xn must belong to x and yn to y.
    EXPECT_EQ(xn.ELEV, yn.ELEV);
    EXPECT_EQ(xn.dQdTdA, yn.dQdTdA);
    EXPECT_EQ(x.numEl, y.numEl);
    EXPECT_EQ(x.elementNodes, y.elementNodes);
    EXPECT_EQ(x.elementLR, y.elementLR);
    EXPECT_EQ(x.nFl, y.nFl);
    EXPECT_EQ(x.faultNodes, y.faultNodes);
    EXPECT_EQ(x.faultDips, y.faultDips);
    EXPECT_EQ(x.faultOffset, y.faultOffset);
    EXPECT_EQ(x.faultLR, y.faultLR);
    EXPECT_EQ(x.greatestFaultOffset, y.greatestFaultOffset);
}

} // namespace lf::test
