#pragma once

namespace lf {

// One row of a table against age of seafloor: the age (Ma) and the tabled
// value, both single precision as the tables are held.
struct AgeTableRow {
    float age;
    float value;
};

inline constexpr int ageHeatFlowRows = 25;
inline constexpr int ageThicknessRows = 389;

// Surface heat-flow (W/m**2) against age, rows 1..25 (row 0 unused).
extern const AgeTableRow ageHeatFlowTable[ageHeatFlowRows + 1];
// Thickness of the lithosphere, crust included (km), against age, rows 1..389
// (row 0 unused); built by tools/make_age_table.
extern const AgeTableRow ageThicknessTable[ageThicknessRows + 1];

// Linear interpolation in the first interval i = 1, 2, ... whose ages bracket
// age (age(i) <= age <= age(i+1)). An age before the first row takes the first
// row's value, one after the last row the last row's.
double lookUpAgeTable(const AgeTableRow* table, int rows, double age);

inline double ageHeatFlow(double age) { return lookUpAgeTable(ageHeatFlowTable, ageHeatFlowRows, age); }
inline double ageThickness(double age) { return lookUpAgeTable(ageThicknessTable, ageThicknessRows, age); }

} // namespace lf
