// make_grid: writes a synthetic .feg grid.
//
//   make_grid shell OUT.feg [--nodes N | --frequency F] [options]
//   make_grid patch OUT.feg [--nodes N | --columns C --rows R] [--lon MIN MAX] [--lat MIN MAX] [options]
//   make_grid fault OUT.feg [patch options] [--faults M] [--dip D] [--gap G] [--offset O]
//   make_grid capacity OUT.feg       the valid faulted strip nearest the capacities
//
// Common options: --fake K (the last K nodes are fake nodes), --n1000 B (their
// numbering base), --heat-flow Q (W/m**2), --title TEXT, --wrap (longitudes
// above 180 written as lon - 360). Prints the grid's counts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "common/units.h"
#include "grid/grid_writer.h"
#include "lib/grid_generator.h"

namespace {

void usage() {
    std::fputs("usage: make_grid shell|patch|fault|capacity OUT.feg [options]\n"
               "  --nodes N          about N nodes (shell: at most N)\n"
               "  --frequency F      shell: icosahedron edges cut into F parts\n"
               "  --columns C --rows R   patch: nodes along a parallel and a meridian\n"
               "  --lon MIN MAX --lat MIN MAX   patch region, degrees\n"
               "  --faults M         fault lines (fault: default 1)\n"
               "  --dip D --gap G --offset O   fault dips (degrees), east-side gap (degrees), offset (m)\n"
               "  --fake K --n1000 B   last K nodes fake, numbered from B + 1\n"
               "  --heat-flow Q --title TEXT --wrap\n",
               stderr);
}

// Takes the value after option a[i] and leaves i on that value, so the caller's loop increment
// moves on to the next option. A leading minus is not treated as an option, so "--lon -30 40"
// reads as two numbers. A missing value, or text that std::stod cannot convert, throws and ends
// the run with exit code 2.
double number(const std::vector<std::string>& a, std::size_t& i) {
    if (i + 1 >= a.size()) throw std::invalid_argument("missing value after " + lf::quote(a[i]));
    return std::stod(a[++i]);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    // Both the kind and the output path must be there before a[0] and a[1] are read.
    if (a.size() < 2) {
        usage();
        return 2;
    }
    const std::string kind = a[0], path = a[1];
    try {
        lf::tools::ShellOptions shell;
        // The capacity kind starts from a preset patch, and later options change only the fields
        // they name.
        lf::tools::PatchOptions patch = kind == "capacity" ? lf::tools::nearCapacityPatch() : lf::tools::PatchOptions{};
        // Set before the options are read, so that --faults can still replace it.
        if (kind == "fault") patch.faultLines = 1;
        lf::tools::NodeNumbering numbering;
        // Copied from the patch, so that values coming with the capacity preset survive when this
        // struct is assigned back below. The shell takes its values from here too.
        lf::tools::NodeValues values = patch.values;
        int nodes = 0;
        bool sized = false;
        for (std::size_t i = 2; i < a.size(); ++i) {
            const std::string& o = a[i];
            // Counts are read as doubles and the cast drops any fraction, so 12.9 becomes 12.
            if (o == "--nodes") nodes = static_cast<int>(number(a, i));
            else if (o == "--frequency") shell.frequency = static_cast<int>(number(a, i));
            else if (o == "--columns") patch.columns = static_cast<int>(number(a, i)), sized = true;
            else if (o == "--rows") patch.rows = static_cast<int>(number(a, i)), sized = true;
            else if (o == "--lon") patch.lonMin = number(a, i), patch.lonMax = number(a, i);
            else if (o == "--lat") patch.latMin = number(a, i), patch.latMax = number(a, i);
            else if (o == "--faults") patch.faultLines = static_cast<int>(number(a, i));
            else if (o == "--dip") patch.dip = number(a, i);
            else if (o == "--gap") patch.gap = number(a, i);
            else if (o == "--offset") patch.offset = number(a, i);
            else if (o == "--fake") numbering.fakeNodes = static_cast<int>(number(a, i));
            else if (o == "--n1000") numbering.n1000 = static_cast<int>(number(a, i));
            else if (o == "--heat-flow") values.heatFlow = number(a, i);
            else if (o == "--title" && i + 1 < a.size()) values.title = a[++i];
            else if (o == "--wrap") patch.wrapLongitudes = true;
            else throw std::invalid_argument("unknown option " + lf::quote(o));
        }

        lf::tools::GeneratedGrid g;
        if (kind == "shell") {
            // A positive --nodes replaces --frequency, whichever came first on the command line.
            // Patch settings such as --dip are accepted for a shell but have no effect.
            if (nodes > 0) shell.frequency = lf::tools::shellFrequencyForNodes(nodes);
            shell.numbering = numbering;
            shell.values = values;
            g = lf::tools::makeGlobalShell(shell);
        } else if (kind == "patch" || kind == "fault" || kind == "capacity") {
            // An explicit --columns or --rows, even just one of them, wins over --nodes.
            if (nodes > 0 && !sized) lf::tools::sizePatchForNodes(patch, nodes);
            patch.numbering = numbering;
            patch.values = values;
            g = lf::tools::makeRegionalPatch(patch);
        } else {
            // An unknown kind is noticed only after the options are parsed, so a bad option is
            // reported first.
            usage();
            return 2;
        }

        // The program's own writer, on unit 14; its announcement goes nowhere.
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        lf::RunEnvironment env;
        // Ties unit 14, the one passed to writeGrid, to the path from the command line.
        env.fortVars["FORT14"] = path;
        env.outFd = devNull;
        env.errFd = 2;
        lf::Units io;
        lf::initUnits(io, env);
        lf::writeGrid(io, 14, g.grid, g.nodal);
        // The units are closed before the counts are printed, and before the descriptor they were
        // given for output is closed.
        lf::closeAll(io);
        ::close(devNull);
        std::printf("%s: %d nodes (%d real, %d fake, N1000 %d), %d elements, %d fault elements\n", path.c_str(),
                    g.grid.numNod, g.grid.nRealN, g.grid.nFakeN, g.grid.N1000, g.grid.numEl, g.grid.nFl);
        return 0;
    } catch (const lf::IoError& e) {
        // I/O failures exit with 1, while other exceptions, bad arguments among them, exit with 2
        // as the usage errors do.
        std::fprintf(stderr, "make_grid: %s\n", lf::describe(e).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_grid: %s\n", e.what());
        return 2;
    }
}
