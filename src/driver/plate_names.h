#pragma once
#include <array>
#include <string_view>

namespace lf {

// The 52 two-letter plate codes, in the order that gives iPltRef.
inline constexpr std::array<std::string_view, 52> plateNames = {
    "AF", "AM", "AN", "AP", "AR", "AS", "AT", "AU", "BH", "BR", "BS", "BU", "CA",
    "CL", "CO", "CR", "EA", "EU", "FT", "GP", "IN", "JF", "JZ", "KE", "MA", "MN",
    "MO", "MS", "NA", "NB", "ND", "NH", "NI", "NZ", "OK", "ON", "PA", "PM", "PS",
    "RI", "SA", "SB", "SC", "SL", "SO", "SS", "SU", "SW", "TI", "TO", "WL", "YA"};

} // namespace lf
