#pragma once
#include <stdexcept>
#include <string>

namespace lf::map {

// Why the map cannot be drawn: a message for the user, written on standard
// error after "lithfill-map: ", and the exit status that goes with it.
struct MapError : std::runtime_error {
    int status;
    MapError(const std::string& message, int exitStatus = 2) : std::runtime_error(message), status(exitStatus) {}
};

// Exit statuses: 2 for a usage error, an input or output error, or a missing
// program; 1 when gmt itself fails while drawing.
inline constexpr int exitMapInput = 2;
inline constexpr int exitMapDrawing = 1;

} // namespace lf::map
