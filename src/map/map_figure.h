#pragma once
#include <string>
#include <vector>

#include "map/map_fields.h"
#include "map/map_geometry.h"

namespace lf::map {

// The colour steps of one panel: from lo to hi in steps of step (map units).
struct Palette {
    double lo = 0, hi = 1, step = 0.1;
};

// Steps of 1, 2, 2.5 or 5 times a power of ten, about ten to fifteen of them,
// from a multiple of the step at or below the smallest value to one at or
// above the largest. A field of one value gets a band round it.
Palette choosePalette(double minValue, double maxValue);

// One panel of the figure and the tables it draws (names in the working folder).
struct Panel {
    const FieldInfo* field = nullptr;
    Palette palette;
    std::string points, palettePath;
};

struct FigureRequest {
    std::vector<Panel> panels;
    MapFrame frame;
    std::string title;           // of the whole figure; may be empty
    std::string triangles;       // the element table
    std::string mesh, faults;    // empty: not drawn
    int elements = 0;            // thins the mesh's lines on a dense grid
    std::string figureName;      // gmt begin's name: the PNG is figureName + ".png"
};

// Panels in rows of up to three, each this wide (cm), and the resolution that
// makes the picture at least 1600 pixels wide.
struct Layout {
    int rows = 1, columns = 1;
    double panelWidth = 9;   // cm
    int dpi = 200;
};
Layout chooseLayout(std::size_t panels);

// A gmt run: its argument vector (module first, "gmt" not included) and the
// file its standard output goes to (empty: none kept).
struct GmtCall {
    std::vector<std::string> args;
    std::string stdoutFile;
};

// The gmt runs that draw the figure, in order.
std::vector<GmtCall> figureCalls(const FigureRequest& request);

// Text as gmt prints it literally: its escape character doubled.
std::string gmtLiteral(const std::string& text);

} // namespace lf::map
