#include "column/age_tables.h"

namespace lf {

// Heat-flow of the seafloor by its age: 0.3 W/m**2 up to 2 Ma, falling with the
// cooling plate, flat from 180 Ma on.
const AgeTableRow ageHeatFlowTable[ageHeatFlowRows + 1] = {
    {0.0f, 0.0f},  // unused
    {0.0f, 0.3000f},   {2.0f, 0.3000f},   {5.0f, 0.1914f},   {10.0f, 0.1478f},  {15.0f, 0.1262f},
    {20.0f, 0.1133f},  {25.0f, 0.1041f},  {30.0f, 0.0965f},  {35.0f, 0.0902f},  {40.0f, 0.0854f},
    {50.0f, 0.0777f},  {60.0f, 0.0723f},  {70.0f, 0.0678f},  {80.0f, 0.0643f},  {90.0f, 0.0613f},
    {100.0f, 0.0586f}, {110.0f, 0.0565f}, {120.0f, 0.0545f}, {130.0f, 0.0529f}, {140.0f, 0.0516f},
    {150.0f, 0.0507f}, {160.0f, 0.0496f}, {170.0f, 0.0487f}, {180.0f, 0.0478f}, {200.0f, 0.0478f},
};

double lookUpAgeTable(const AgeTableRow* table, int rows, double age) {
    if (age < table[1].age) return table[1].value;
    for (int i = 1; i < rows; ++i) {
        const double a0 = table[i].age, a1 = table[i + 1].age;
        if (a0 <= age && age <= a1) {
            const double v0 = table[i].value, v1 = table[i + 1].value;
            return v0 + (age - a0) / (a1 - a0) * (v1 - v0);
        }
    }
    return table[rows].value;
}

} // namespace lf
