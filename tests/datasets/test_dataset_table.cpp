#include "datasets/dataset_table.h"

#include <gtest/gtest.h>

#include <set>

namespace lf {
namespace {

// The entry of a role is found by its place in the table, and the entry of a
// unit by its number: each role and unit once, in the order of the roles, and
// a unit that holds no dataset has no entry (no role is assumed for it).
TEST(DatasetTable, EachRoleAndUnitOnceInTheOrderOfTheRoles) {
    std::set<int> units;
    for (std::size_t i = 0; i < datasetTable().size(); ++i) {
        const DatasetInfo& d = datasetTable()[i];
        EXPECT_EQ(static_cast<std::size_t>(d.role), i) << d.name;
        EXPECT_EQ(&datasetInfo(d.role), &d);
        EXPECT_EQ(datasetInfoOfUnit(d.unit), &d);
        EXPECT_TRUE(units.insert(d.unit).second) << d.unit;
        EXPECT_FALSE(d.announcement.empty());
        EXPECT_FALSE(d.usage.empty());
    }
    for (const int other : {0, 1, 2, 5, 6, 13, 14}) EXPECT_EQ(datasetInfoOfUnit(other), nullptr) << other;
}

} // namespace
} // namespace lf
