/*
 * Turns a command line into one PNG. The arguments become options, the grid is read and verified,
 * its geometry and field values go into a temporary folder as text tables, gmt runs over them, and
 * the finished picture is committed to its target. Cheap checks come before costly ones: the
 * programs are looked up and the target is opened before the grid is read. Failures travel as
 * exceptions to runMap, which turns each into a message on errFd and an exit status.
 */
#include "map/map_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "common/finite_element_grid.h"
#include "common/quoted_text.h"
#include "map/gmt_process.h"
#include "map/map_error.h"
#include "map/map_fields.h"
#include "map/map_figure.h"
#include "map/map_geometry.h"
#include "map/map_grid.h"
#include "map/map_tables.h"
#include "sys/atomic_file.h"
#include "sys/child_process.h"
#include "sys/file_identity.h"
#include "sys/read_file.h"
#include "sys/temp_folder.h"
#include "sys/write_all.h"

namespace lf::map {
namespace {

// The usage, as --help writes it on standard output and a usage error on
// standard error after what was wrong.
std::string usageText() {
    return "usage: lithfill-map GRID.feg OUT.png [--field NAME]... [--mesh] [--faults] [--title TEXT]\n"
           "  Draws the nodal fields of a filled grid on its own elements as one PNG.\n"
           "  --field NAME   draw only this field (repeat for more); names: " +
           fieldNameList() +
           "\n"
           "  --mesh         draw the element sides\n"
           "  --faults       draw the fault elements as lines\n"
           "  --title TEXT   the title above the panels instead of the grid's own\n"
           "  --help, -h     this text\n"
           "Exit status: 0 the picture was written; 1 gmt failed (its messages quoted); 2 a usage error,\n"
           "a grid that cannot be read or is not filled, a picture that cannot be written, gmt or gs missing.";
}

struct Options {
    std::string grid, out, title;
    // titleGiven tells an empty --title, which replaces the grid's own title, from no --title at
    // all.
    bool titleGiven = false, mesh = false, faults = false, help = false;
    // Pointers into the field table, which must outlive the options; the panels follow this order.
    std::vector<const FieldInfo*> fields;
};

// It never returns, so parseOptions may read the next argument right after its length check.
[[noreturn]] void usageError(const std::string& what) { throw MapError(what + "\n" + usageText()); }

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--field") {
            if (i + 1 >= args.size()) usageError("--field needs a field name");
            // The increment consumes the value, so it is not examined as an option itself:
            // "--title --mesh" sets the title to "--mesh" and draws no mesh.
            const std::string& name = args[++i];
            const FieldInfo* f = findField(name);
            if (f == nullptr)
                throw MapError("there is no field " + quote(name) + "; the fields are: " + fieldNameList() +
                               " (or the column names " + columnNameList() + ")");
            // Fields are compared by address, so one that is asked for twice gets one panel and
            // one pair of file names in the temporary folder.
            if (std::find(o.fields.begin(), o.fields.end(), f) == o.fields.end()) o.fields.push_back(f);
        } else if (a == "--mesh") {
            o.mesh = true;
        } else if (a == "--faults") {
            o.faults = true;
        } else if (a == "--title") {
            if (i + 1 >= args.size()) usageError("--title needs a text");
            o.title = args[++i];
            o.titleGiven = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a.rfind("--", 0) == 0) {
            // Only words with two dashes are refused here; a word such as "-x" counts as a file
            // name.
            usageError("unknown option " + quote(a));
        } else {
            positional.push_back(a);
        }
    }
    // Help needs no file names, but an error met in the loop above still wins over it.
    if (o.help) return o;
    if (positional.size() != 2) usageError(positional.size() < 2 ? "a grid and a PNG file are needed" : "too many file names");
    o.grid = positional[0];
    o.out = positional[1];
    if (o.grid.empty() || o.out.empty()) usageError("a file name is empty");
    if (o.fields.empty())
        for (const FieldInfo& f : allFields()) o.fields.push_back(&f);
    return o;
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so the one test after it covers a failed open, a failed write
    // and a full disk.
    out.close();
    if (!out) throw MapError("cannot write " + quote(path) + " in the temporary folder");
}

// Width and height of a PNG from its header; 0 when it is not one.
void pngSize(const std::string& path, unsigned& width, unsigned& height) {
    width = height = 0;
    unsigned char h[24] = {};
    std::ifstream in(path, std::ios::binary);
    // The 24 bytes are the signature (8), the length and type of the first chunk (4 each), then
    // width and height (4 each). A shorter file leaves both sizes 0.
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return;
    if (std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0) return;
    // The bytes are big-endian: 0, 0, 4, 176 give 4 * 256 + 176 = 1200. Each is widened to
    // unsigned first, as a byte of 128 or more shifted by 24 would not fit an int.
    width = (unsigned{h[16]} << 24) | (unsigned{h[17]} << 16) | (unsigned{h[18]} << 8) | h[19];
    height = (unsigned{h[20]} << 24) | (unsigned{h[21]} << 16) | (unsigned{h[22]} << 8) | h[23];
}

// The result is dropped, so a message that cannot be written leaves the exit status as it was.
void writeFd(int fd, const std::string& s) { sys::writeAll(fd, s); }

// The picture may not be written over the grid it is drawn from.
void refuseOutputOverInput(const Options& o) {
    if (sys::sameFile(sys::identifyFile(o.grid), sys::identifyFile(o.out)))
        throw MapError("the picture " + quote(o.out) + " would be written over the grid " + quote(o.grid) +
                       " it is drawn from; the grid is left untouched");
}

void drawMap(const Options& o, const MapEnvironment& env) {
    // Must come before the target is opened, so that the refusal leaves the grid file alone.
    refuseOutputOverInput(o);
    const std::string gmt = sys::findOnPath("gmt", env.searchPath);
    if (gmt.empty())
        throw MapError("the gmt program was not found on the PATH; maps need the Debian packages gmt, "
                       "gmt-gshhg-low (coastlines) and ghostscript (PNG): apt-get install gmt gmt-gshhg-low ghostscript");
    if (sys::findOnPath("gs", env.searchPath).empty())
        throw MapError("the gs program (ghostscript, which gmt needs to write a PNG) was not found on the PATH; "
                       "install the Debian package ghostscript: apt-get install ghostscript");

    // The picture is written beside its target and renamed over it only when
    // complete (a link is followed; a device or a FIFO is written in place),
    // so a failed run leaves any earlier file alone.
    sys::AtomicFile output;
    if (std::string why; !sys::openAtomic(output, o.out, why))
        throw MapError("cannot write the picture " + quote(o.out) + ": " + why);
    const sys::TempFolder work(env.tempBase, "lithfill-map-");
    const MapGrid m = readMapGrid(o.grid);
    const FiniteElementGrid& g = m.grid;

    // Tested before the verification and the frame, so that an empty grid gets this plain message.
    if (g.numEl == 0) throw MapError("the grid " + quote(o.grid) + " has no elements to draw the fields on");
    verifyMapGrid(o.grid, m);
    const MapFrame frame = chooseFrame(g);
    // One surface serves all the tables: the triangles name points by their position in it, so the
    // point tables must be made from the same one.
    const DrawSurface surface = buildSurface(g, frame);

    FigureRequest q;
    q.frame = frame;
    q.title = o.titleGiven ? o.title : trimRight(g.title);
    q.figureName = "map";
    q.elements = g.numEl;
    q.triangles = work.file("triangles.txt");
    writeText(q.triangles, triangleTable(surface));
    if (o.mesh) {
        q.mesh = work.file("mesh.txt");
        writeText(q.mesh, lineTable(meshLines(g, frame)));
    }
    // Without fault elements --faults adds nothing, and q.faults keeps its initial value.
    if (o.faults && g.nFl > 0) {
        q.faults = work.file("faults.txt");
        writeText(q.faults, lineTable(faultLines(g, frame)));
    }
    for (const FieldInfo* f : o.fields) {
        const std::vector<double>& raw = m.nodal.*(f->field->member);
        // Same indexing as the raw values: nodes count from 1, and entry 0 stays 0.
        std::vector<double> values(raw.size(), 0.0);
        double lo = 0, hi = 0;
        for (int i = 1; i <= g.numNod; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // The limit is divided by the scale so that the product stays within 1e300: a scale of
            // 1000 allows raw values up to 1e297. The negated comparison also refuses a NaN, which
            // "greater than" would let through.
            if (!(std::abs(raw[k]) <= 1e300 / f->scale))
                throw MapError("the grid " + quote(o.grid) + " holds a " + f->title + " out of any range at node " +
                               std::to_string(nodeNumberOf(g, i)));
            values[k] = raw[k] * f->scale;
            // The first node sets both ends, so the initial zeros never enter the range: values
            // from 20 to 45 give 20 and 45, not 0 and 45.
            if (i == 1 || values[k] < lo) lo = values[k];
            if (i == 1 || values[k] > hi) hi = values[k];
        }
        Panel p;
        p.field = f;
        p.palette = choosePalette(lo, hi);
        const std::string tag = f->field->mapName;
        p.points = work.file("points-" + tag + ".txt");
        p.palettePath = work.file("palette-" + tag + ".cpt");
        writeText(p.points, pointTable(surface, values));
        q.panels.push_back(p);
    }

    const GmtRunner runner = makeGmtRunner(gmt, work.path);
    for (const GmtCall& c : figureCalls(q)) runGmt(runner, c.args, c.stdoutFile);

    const std::string png = work.file(q.figureName + ".png");
    // From here a bad result counts as gmt's failure and carries exitMapDrawing, unlike the errors
    // in the user's files above.
    if (::access(png.c_str(), R_OK) != 0) throw MapError("gmt wrote no picture", exitMapDrawing);
    unsigned w = 0, h = 0;
    // The size serves only the closing report; a header that cannot be read shows as 0 x 0 and
    // does not stop the run.
    pngSize(png, w, h);
    std::string picture, why;
    if (!sys::readWholeFile(png, picture))
        throw MapError(std::string("cannot read the picture gmt wrote: ") + std::strerror(errno), exitMapDrawing);
    // The commit is tried only after a complete write, and why holds the reason of whichever step
    // failed.
    if (!sys::writeAtomic(output, picture, why) || !sys::commitAtomic(output, why))
        throw MapError("cannot write the picture " + quote(o.out) + ": " + why);
    writeFd(env.outFd, "lithfill-map: " + o.out + ": " + std::to_string(q.panels.size()) + " field" +
                           (q.panels.size() == 1 ? "" : "s") + ", " + std::to_string(w) + " x " + std::to_string(h) +
                           " pixels\n");
}

} // namespace

int runMap(const MapEnvironment& env) {
    try {
        const Options o = parseOptions(env.args);
        if (o.help) {
            // The usage is the whole output: one that cannot be written is an output error.
            if (sys::writeAll(env.outFd, usageText() + "\n")) return 0;
            // Thrown inside the try block, so the handler below reports it on errFd like any other
            // MapError.
            throw MapError(std::string("cannot write the usage on standard output: ") + std::strerror(errno));
        }
        drawMap(o, env);
        return 0;
    } catch (const MapError& e) {
        writeFd(env.errFd, std::string("lithfill-map: ") + e.what() + "\n");
        return e.status;
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, the base class of bad_alloc,
        // which would otherwise take it.
        writeFd(env.errFd, "lithfill-map: not enough memory\n");
        return exitMapInput;
    } catch (const std::exception& e) {
        writeFd(env.errFd, std::string("lithfill-map: ") + e.what() + "\n");
        return exitMapInput;
    }
}

} // namespace lf::map
