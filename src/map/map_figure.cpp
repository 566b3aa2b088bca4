/*
 * Works out the palette range, the panel layout and the full list of gmt calls for a figure,
 * without running any of them. figureCalls takes palettes already set in its panels, gets the
 * layout from chooseLayout, and returns the calls in the order they must run: the session and
 * subplot open first, each panel is drawn from the bottom layer up, and both are closed at the
 * end. A call's second member names the file for its standard output, or is empty.
 */
#include "map/map_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lf::map {
namespace {

// Adding 0.0 turns a negative zero into plain zero, so that "-0" does not reach a gmt argument.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v + 0.0);
    return buf;
}

std::string cm(double v) { return num(std::round(v * 1000.0) / 1000.0) + "c"; }

std::string region(const MapFrame& f) {
    return "-R" + num(f.west) + "/" + num(f.east) + "/" + num(f.south) + "/" + num(f.north);
}

// The projection, of the given width ("?": the subplot's panel width).
std::string projection(const MapFrame& f, const std::string& width) {
    // N is gmt's Robinson projection, M Mercator and Q cylindrical equidistant.
    if (f.global) return "-JN" + num(f.centre) + "/" + width;
    return (f.mercator ? "-JM" : "-JQ") + num(f.centre) + "/" + width;
}

// Element sides thin enough that a dense grid's colours still show.
std::string meshPen(int elements) {
    // Above 6000 elements the pen shrinks with the square root of the count, as the element sides
    // do: 24000 elements give 0.075p.
    const double width = elements > 6000 ? 0.15 * std::sqrt(6000.0 / elements) : 0.15;
    return num(std::round(width * 1000.0) / 1000.0) + "p,gray25";
}

} // namespace

// Gives a range that encloses both values, with ends on multiples of a round step. For -3000 to
// 5000 the raw step is 666.7, m is 6.67 and f is 5, so the step is 500 and the range stays -3000
// to 5000.
Palette choosePalette(double minValue, double maxValue) {
    double lo = minValue, hi = maxValue;
    // A constant field has no range and would give log10(0) below, so it is widened: 30 becomes
    // 28.5 to 31.5, and 0 becomes -1 to 1.
    if (!(hi > lo)) {
        const double d = lo != 0.0 ? std::abs(lo) * 0.05 : 1.0;
        lo -= d;
        hi += d;
    }
    const double raw = (hi - lo) / 12.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / mag;
    const double f = m < 1.5 ? 1.0 : m < 2.25 ? 2.0 : m < 3.5 ? 2.5 : m < 7.5 ? 5.0 : 10.0;
    Palette p;
    p.step = f * mag;
    p.lo = std::floor(lo / p.step) * p.step;
    p.hi = std::ceil(hi / p.step) * p.step;
    if (!(p.hi > p.lo)) p.hi = p.lo + p.step;
    return p;
}

// Four panels make 2 by 2; five make three columns and (5 + 3 - 1) / 3 = 2 rows. No panels count
// as one, which keeps the divisor above zero.
Layout chooseLayout(std::size_t panels) {
    Layout l;
    l.columns = panels <= 3 ? static_cast<int>(std::max<std::size_t>(panels, 1)) : panels == 4 ? 2 : 3;
    l.rows = static_cast<int>((std::max<std::size_t>(panels, 1) + static_cast<std::size_t>(l.columns) - 1) /
                              static_cast<std::size_t>(l.columns));
    l.panelWidth = l.columns == 1 ? 18.0 : l.columns == 2 ? 12.0 : 9.0;
    // The maps alone are this wide; frame annotations only add to the picture.
    const double mapsWidth = l.panelWidth * l.columns;
    // Resolution that makes the maps at least 1700 pixels wide together: three columns are 27 cm
    // or 10.63 inches, which gives 160.
    l.dpi = static_cast<int>(std::ceil(1700.0 / (mapsWidth / 2.54)));
    return l;
}

// An @ starts an escape in gmt text and a doubled one prints as itself. Field units skip this
// because they use those escapes on purpose.
std::string gmtLiteral(const std::string& text) {
    std::string s;
    for (const char c : text) {
        if (c == '@') s += "@@";
        else s += c;
    }
    return s;
}

std::vector<GmtCall> figureCalls(const FigureRequest& q) {
    std::vector<GmtCall> calls;
    const Layout layout = chooseLayout(q.panels.size());
    const MapFrame& f = q.frame;
    const std::string R = region(f), J = projection(f, "?");
    const std::string coastResolution = f.global ? "-Dc" : "-Dl";
    const std::string coastArea = f.global ? "-A5000" : "-A50";

    calls.push_back({{"begin", q.figureName, "png", "E" + std::to_string(layout.dpi) + ",A+m0.3c"}, ""});
    calls.push_back({{"set", "FONT_ANNOT_PRIMARY", "9p", "FONT_LABEL", "10p", "FONT_TITLE", "12p", "FONT_HEADING",
                      "14p", "MAP_FRAME_TYPE", "plain", "MAP_TITLE_OFFSET", "4p",
                      "MAP_ANNOT_OBLIQUE", "lon_horizontal,lat_horizontal"},
                     ""});
    std::vector<std::string> subplot = {"subplot", "begin",
                                        std::to_string(layout.rows) + "x" + std::to_string(layout.columns),
                                        "-Fs" + cm(layout.panelWidth) + "/0", R, projection(f, cm(layout.panelWidth)),
                                        // Room below each map for its colour bar.
                                        f.global ? "-M0.3c/0.3c/1.2c/0.7c" : "-M0.3c/0.3c/1.8c/0.7c"};
    // The frame every panel gets first; its title and graticule come last.
    if (f.global) subplot.push_back("-Bwsne");
    else subplot.insert(subplot.end(), {"-Baf", "-BWSne"});
    if (!q.title.empty()) subplot.push_back("-T" + gmtLiteral(q.title));
    calls.push_back({subplot, ""});

    for (std::size_t i = 0; i < q.panels.size(); ++i) {
        const Panel& p = q.panels[i];
        const FieldInfo& field = *p.field;
        calls.push_back({{"subplot", "set", std::to_string(i)}, ""});
        std::vector<std::string> cpt = {"makecpt", "-C" + std::string(field.palette),
                                        "-T" + num(p.palette.lo) + "/" + num(p.palette.hi) + "/" + num(p.palette.step),
                                        "-H"};
        // The +h0 puts the palette's centre at zero, which needs zero strictly inside the range.
        // The geo palette already has its own hinge there.
        if (field.diverging && p.palette.lo < 0.0 && p.palette.hi > 0.0 && std::string(field.palette) != "geo")
            cpt[1] += "+h0";
        // With -H makecpt writes the palette to standard output, so this call fills the file that
        // contour and colorbar read; it must come before them.
        calls.push_back({cpt, p.palettePath});
        // Here -I paints the triangles in the palette's colours, and -E supplies the grid's own
        // triangles in place of a new triangulation. Coast, mesh and faults come later so that
        // they lie on top.
        calls.push_back({{"contour", p.points, "-E" + q.triangles, "-C" + p.palettePath, "-I", R, J}, ""});
        calls.push_back({{"coast", R, J, coastResolution, coastArea, "-W0.35p,black"}, ""});
        if (!q.mesh.empty()) {
            // The -A draws straight segments instead of great-circle arcs. Transparency, used
            // above 6000 elements, grows with the count: 20000 give 60 percent, and from 40000 on
            // it stays at 80.
            std::vector<std::string> mesh = {"plot", q.mesh, R, J, "-A", "-W" + meshPen(q.elements)};
            // Lines of a pixel cover a dense grid: let its colours through.
            if (q.elements > 6000) mesh.push_back("-t" + std::to_string(std::min(80, 40 + q.elements / 1000)));
            calls.push_back({mesh, ""});
        }
        if (!q.faults.empty()) calls.push_back({{"plot", q.faults, R, J, "-A", "-W1.2p,magenta"}, ""});
        // Whole-Earth maps get a graticule only; regional maps annotated
        // longitudes and latitudes.
        std::vector<std::string> frameArgs = {"basemap", R, J};
        if (f.global) {
            frameArgs.insert(frameArgs.end(), {"-Bxg60", "-Byg30", "-Bwsne+t" + std::string(field.title)});
        } else {
            frameArgs.insert(frameArgs.end(), {"-Baf", "-BWSne+t" + std::string(field.title)});
        }
        calls.push_back({frameArgs, ""});
        // The bar is 80 percent of the panel's width and sits lower on regional maps, leaving room
        // for the annotations under the frame.
        calls.push_back({{"colorbar", "-C" + p.palettePath,
                          "-DJBC+w" + cm(layout.panelWidth * 0.8) + "/0.25c+o0/" + (f.global ? "0.3c" : "0.9c") + "+h",
                          "-Bxaf", "-By+l" + std::string(field.unit)},
                         ""});
    }
    calls.push_back({{"subplot", "end"}, ""});
    // Closes the session opened by "begin"; gmt produces the picture at this point, so a sequence
    // cut short leaves none.
    calls.push_back({{"end"}, ""});
    return calls;
}

} // namespace lf::map
