#include "map/map_grid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

#include "common/capacities.h"
#include "common/free_format.h"
#include "common/run_errors.h"
#include "common/unit_numbers.h"
#include "grid/grid_reader.h"
#include "grid/number_line.h"
#include "map/map_error.h"
#include "map/text_file.h"

namespace lf::map {
namespace {

constexpr int gridUnit = unit::inputGrid;
constexpr int messageUnit = unit::consoleMessages;

// A file descriptor closed at the end of its scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The reader's message from what it wrote on its message unit: every line
// after the title echo except the remark about echoing, without empty lines
// and without the carriage-control character.
std::string readerMessage(const std::string& text) {
    std::istringstream in(text);
    std::string line, message;
    int echoLines = 0;
    bool afterTitle = false;
    while (std::getline(in, line)) {
        if (!afterTitle) {
            // The title echo: " Title of finite-element grid =" and the title line.
            if (line.rfind(" Title of finite-element grid =", 0) == 0) echoLines = 1;
            else if (echoLines == 1) afterTitle = true;
            continue;
        }
        if (line.rfind(" (Since option \"brief\"", 0) == 0) continue;
        const std::string_view shown = std::string_view(line).substr(line.empty() ? 0 : 1);
        if (shown.find_first_not_of(' ') == std::string_view::npos) continue;
        if (!message.empty()) message += '\n';
        message += "  ";
        message += shown;
    }
    return message;
}

// The units of one read of the grid file: the grid on unit 2, the messages of
// unit 6 in a file, the screen in another, and the keyboard answering the
// pause of a stop with one Enter.
struct ReaderUnits {
    Fd keyboard, screen;
    Units io;
    ReaderUnits(const std::string& path, const std::string& workDir, const std::string& tag)
        : keyboard(openKeyboard(workDir + "/keyboard-" + tag)),
          screen(::open((workDir + "/screen-" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
        if (keyboard.fd < 0 || screen.fd < 0)
            throw MapError("cannot write in the temporary folder " + workDir);
        RunEnvironment env;
        env.fortVars["FORT2"] = path;
        env.fortVars["FORT6"] = workDir + "/messages-" + tag;
        env.inFd = keyboard.fd;
        env.outFd = screen.fd;
        env.errFd = screen.fd;
        initUnits(io, std::move(env));
    }
    ~ReaderUnits() { closeAll(io); }
    static int openKeyboard(const std::string& p) {
        {
            std::ofstream(p, std::ios::binary) << "\n";
        }
        return ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    }
};

// The node index of a node record's first value, as the reader computes it.
int nodeIndexOfValue(const FiniteElementGrid& g, double v) {
    return nodeIndexOf(g, static_cast<int>(std::trunc(v + 0.5)));
}

// Columns six to nine of the node records: a second pass over a file the
// reader has accepted, with the same line reader.
void readComputedColumns(const std::string& path, const std::string& workDir, MapGrid& m) {
    ReaderUnits r(path, workDir, "values");
    InputUnit& u = inputUnit(r.io, gridUnit);
    std::string_view title;
    nextLine(u, title);
    int counts[4] = {0, 0, 0, 0};
    bool brief = true;
    readFree(u, {counts[0], counts[1], counts[2], counts[3], brief});
    double v[9];
    for (int k = 1; k <= m.grid.numNod; ++k) {
        readNumberLine(r.io, gridUnit, messageUnit, 9, v);
        const auto i = static_cast<std::size_t>(nodeIndexOfValue(m.grid, v[0]));
        m.nodal.zMNode[i] = v[5];
        m.nodal.tLNode[i] = v[6];
        m.nodal.chemical_Delta_rho[i] = v[7];
        m.nodal.cooling_curvature[i] = v[8];
    }
}

} // namespace

MapGrid readMapGrid(const std::string& path, const std::string& workDir) {
    MapGrid m;
    const std::string where = "cannot read the grid " + path;
    {
        ReaderUnits r(path, workDir, "grid");
        try {
            readGrid(r.io, gridUnit, messageUnit, maxDOF, maxEl, maxFEl, maxNod, m.grid, m.nodal);
        } catch (const FatalStop&) {
            closeAll(r.io);
            const std::string message = readerMessage(slurp(workDir + "/messages-grid"));
            throw MapError(where + ":\n" + (message.empty() ? std::string("  the grid reader stopped") : message));
        } catch (const IoError& e) {
            throw MapError(where + ": " + e.what_);
        }
    }
    try {
        readComputedColumns(path, workDir, m);
    } catch (const FatalStop&) {
        throw MapError(where + ": a node record changed while it was read");
    } catch (const IoError& e) {
        throw MapError(where + ": " + e.what_);
    }

    bool filled = false;
    for (int i = 1; i <= m.grid.numNod && !filled; ++i) {
        const auto k = static_cast<std::size_t>(i);
        filled = m.nodal.zMNode[k] != 0.0 || m.nodal.tLNode[k] != 0.0 || m.nodal.chemical_Delta_rho[k] != 0.0 ||
                 m.nodal.cooling_curvature[k] != 0.0;
    }
    if (!filled)
        throw MapError("the grid " + path +
                       " is an input grid, not a filled one: crustal thickness, mantle-lithosphere thickness, "
                       "chemical density anomaly and cooling curvature (columns 6 to 9 of the node records) are "
                       "zero or absent at every node; run lithfill2023 on it and map the grid it writes");
    return m;
}

} // namespace lf::map
