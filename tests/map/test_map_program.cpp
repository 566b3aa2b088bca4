// lithfill-map as a whole: its errors, and the pictures it draws with gmt.
// Labels of MapProgram.AFailingGmtIsQuotedAndTheEarlierPictureKept MapProgram.TheProgramWithoutGmtOnItsPathSaysWhatToInstall MapProgram.ThePictureReplacesWhatALinkPointsToAndIsWrittenIntoAFifo MapProgram.HelpWritesTheUsageOnStandardOutput: e2e
// Labels of MapProgram.ErrorsNameWhatIsWrongAndLeaveNoPicture MapProgram.TheExampleMapShowsSixFieldsInManyColours MapProgram.AFaultedPatchWithMeshAndFaults: e2e needs-gmt
#include "map/map_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "common/finite_element_grid.h"
#include "lib/dataset_generator.h"
#include "lib/grid_generator.h"
#include "map/png_colours.h"
#include "support/small_case.h"
#include "support/test_io.h"
#include "sys/atomic_file.h"

namespace lf::map {
namespace {

// Initialised in this order because fixtures is built from source. Both are plain string prefixes:
// fixtures ends in a slash, so a file name is appended directly, while source needs one added.
const std::string source = LF_SOURCE_DIR;
const std::string fixtures = source + "/tests/map/fixtures/";

// What one run of the map program left behind. The status starts at -1, which is none of the exit
// statuses the tests expect (0, 1 and 2), so a result never filled in cannot pass for a real one.
struct MapResult {
    int status = -1;
    std::string out, err;
};

// Runs the program in-process with its own temporary base folder, which must
// be left empty whatever happens.
MapResult runIn(const test::TempDir& dir, std::vector<std::string> args, const std::string& searchPath) {
    // Several tests call this more than once with the same folder, so the base may exist already;
    // create_directories accepts that.
    const std::string base = dir.file("tmp");
    std::filesystem::create_directories(base);
    // O_TRUNC matters for the same reason: without it a short message would be followed by the
    // tail of a longer one from the call before.
    const std::string outPath = dir.file("stdout.txt"), errPath = dir.file("stderr.txt");
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The search path goes in as a field, not through setenv, so a test can choose which gmt is
    // found without changing the PATH of the test process.
    MapEnvironment env;
    env.args = std::move(args);
    env.searchPath = searchPath;
    env.tempBase = base;
    env.outFd = out;
    env.errFd = err;
    MapResult r;
    r.status = runMap(env);
    ::close(out);
    ::close(err);
    r.out = test::readFile(outPath);
    r.err = test::readFile(errPath);
    // EXPECT and not ASSERT: gtest's fatal checks return without a value and so cannot stand in a
    // function that returns a result. The caller gets the result even when this check fails.
    EXPECT_TRUE(std::filesystem::is_empty(base)) << "the temporary folder was left behind";
    return r;
}

// Building a std::string from the null pointer that getenv gives for an unset PATH would be
// undefined behaviour, hence the default folders.
std::string systemPath() {
    const char* p = std::getenv("PATH");
    return p != nullptr ? p : "/usr/bin:/bin";
}

// A patch file with one line replaced.
std::string patchWithLine(std::size_t index, const std::string& line) {
    // The index counts from 0 and the title and the line of counts come first, so the k-th node
    // record is at index k + 1: the test below passes 4 to replace node 3.
    std::vector<std::string> lines;
    std::istringstream in(test::readFile(fixtures + "patch.feg"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // at() throws for an index past the end of the file, so a fixture that becomes too short stops
    // the test instead of corrupting memory.
    lines.at(index) = line;
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Table-driven: each case is one bad command line with the pieces of text its message must hold.
// All cases share one folder and one picture name, so a picture left by one case would make the
// later ones fail too.
TEST(MapProgram, ErrorsNameWhatIsWrongAndLeaveNoPicture) {
    test::TempDir dir;
    const std::string png = dir.file("out.png");
    const std::string patch = fixtures + "patch.feg";
    const std::string patchText = test::readFile(patch);
    // The messages are substrings, all of which must occur in the error text, in no fixed order.
    // The field what only labels a failure.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string searchPath;
        std::vector<std::string> messages;
    };
    // The whole table is built before the first run, so every dir.write in it has made its file by
    // then. Names said to be missing are only composed with dir.file. Escapes are doubled in the
    // expected texts because the program prints them as visible characters: a line end in the name
    // comes back as a backslash and an n. A hex escape in a literal takes all hex digits that
    // follow, so the character after \xff or \x1b must not be one.
    const std::vector<Case> cases = {
        {"no arguments", {}, systemPath(), {"usage: lithfill-map GRID.feg OUT.png"}},
        {"an unknown option", {patch, png, "--colour"}, systemPath(), {"unknown option \"--colour\"", "usage:"}},
        {"an unknown field",
         {patch, png, "--field", "elevation", "--field", "density"},
         systemPath(),
         {"there is no field \"density\"",
          "elevation, heat-flow, crust, mantle-lithosphere, density-anomaly, cooling-curvature"}},
        {"a field name with a line end and ESC, quoted with escapes",
         {patch, png, "--field", "den\nsity\x1b[0m\""},
         systemPath(),
         {"there is no field \"den\\nsity\\x1b[0m\\\"\"; the fields are"}},
        {"a missing grid whose name holds a line end and bytes that are not UTF-8",
         {dir.file("mis\nsing\xff.feg"), png},
         systemPath(),
         {"cannot read the grid \"" + dir.file("mis\\nsing\\xff.feg") + "\": cannot open the file"}},
        {"no gmt on the path",
         {patch, png},
         dir.path.string(),
         {"gmt program was not found", "apt-get install gmt gmt-gshhg-low ghostscript"}},
        {"a missing grid",
         {dir.file("missing.feg"), png},
         systemPath(),
         {"cannot read the grid \"" + dir.file("missing.feg") + "\": cannot open the file: No such file or directory"}},
        {"an illegal node number, in the reader's own words",
         {dir.write("illegal.feg", patchWithLine(7, "       7 -178.00000    0.00000")), png},
         systemPath(),
         {"cannot read the grid \"" + dir.file("illegal.feg") + "\":\n  ERR0R: ILLEGAL NODE NUMBER:      7\n"}},
        {"a node whose latitude cannot be read (taken as 0), which the run's verification refuses",
         {dir.write("unreadable.feg",
                    patchWithLine(4, "       3  178.00000    4.O0000 -3.00E+03  6.05E-02  3.20E+04  8.20E+04  1.20E+01  3.00E-07")),
          png},
         systemPath(),
         {"the grid \"" + dir.file("unreadable.feg") + "\" fails the verification that lithfill2023 makes of every grid:\n"
          "  EXCESSIVELY DISTORTED ELEMENT LEADS TO NEGATIVE AREA AT POINT 1 IN ELEMENT     2\n"}},
        {"a grid that ends early",
         {dir.write("short.feg", patchText.substr(0, patchText.find("       3     101"))), png},
         systemPath(),
         {"end of file in element record 4 of 4"}},
        {"an input grid (the example before its run)",
         {source + "/examples/global.feg", png},
         systemPath(),
         {"is an input grid, not a filled one", "run lithfill2023 on it"}},
        {"a picture in a folder that does not exist",
         {patch, dir.file("no/such/folder/out.png")},
         systemPath(),
         {"cannot write the picture \"" + dir.file("no/such/folder/out.png") + "\""}},
        {"a grid without elements",
         {dir.write("bare.feg", "Nodes only\n2 2 0 10 T\n1 0 0 0 0.06 7000 0 0 0\n2 1 0 0 0.06 7000 0 0 0\n0\n0\n"), png},
         systemPath(),
         {"has no elements to draw the fields on"}},
        {"a grid whose six values are all zero",
         {dir.write("zero.feg", "Zeros\n3 3 0 10 T\n1 0 0\n2 1 0\n3 0 1\n1\n1 1 2 3\n0\n"), png},
         systemPath(),
         {"is an input grid, not a filled one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MapResult r = runIn(dir, c.args, c.searchPath);
        // Bad arguments, unusable grids, a missing gmt and an unwritable picture all give 2; a gmt
        // that starts and then fails gives 1, as the next test checks.
        EXPECT_EQ(r.status, 2);
        // rfind with start position 0 can match only at the beginning, so this is a starts-with
        // test: the program's name must come before anything else on standard error.
        EXPECT_EQ(r.err.rfind("lithfill-map: ", 0), 0u) << r.err;
        for (const std::string& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(png));
    }
    // Nothing but the files written here stands beside the picture's name.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().rfind("out.png", 0), std::string::npos) << e.path();
}

TEST(MapProgram, AFailingGmtIsQuotedAndTheEarlierPictureKept) {
    test::TempDir dir;
    // Stand-ins for gmt and ghostscript: this gmt fails at its first module.
    const std::string bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    // std::pair deduces const char* for both members, so literals of different lengths still give
    // one type and can share a braced list. Each script names /bin/sh in full, so it starts even
    // though bin is the whole search path.
    for (const auto& [name, script] :
         {std::pair{"gmt", "#!/bin/sh\necho \"$1 [ERROR]: cannot draw here\" >&2\nexit 4\n"},
          std::pair{"gs", "#!/bin/sh\nexit 0\n"}}) {
        const std::string p = bin + "/" + name;
        dir.write("bin/" + std::string(name), script);
        // A file written in the ordinary way has no execute permission, and without it the script
        // could not be run as a program.
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }
    const std::string png = dir.write("out.png", "an earlier picture");
    const MapResult r = runIn(dir, {fixtures + "patch.feg", png}, bin);
    EXPECT_EQ(r.status, 1);
    // The script echoes its own first argument, so the word "begin" in the quoted line shows both
    // which module was called and that gmt's standard error reached the message. The 4 is the
    // script's exit status, distinct from the program's own status of 1.
    EXPECT_NE(r.err.find("lithfill-map: gmt begin failed (exit status 4):\n  begin [ERROR]: cannot draw here"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::readFile(png), "an earlier picture");
    // The dot in the prefix lets out.png itself pass while catching a file named after it with
    // something appended.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().rfind("out.png.", 0), std::string::npos) << e.path();
}

// Stand-ins for gmt and ghostscript: this gmt writes a picture of a few bytes
// at every call, in the folder it runs in.
std::string pictureWritingGmt(const test::TempDir& dir) {
    // The script ignores its arguments and exits with 0, so each gmt step seems to succeed and
    // map.png is there at the end. It uses printf without a line end, so tests can compare the
    // picture with exactly "a picture". Returns the folder to pass as the search path.
    const std::string bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    for (const auto& [name, script] : {std::pair{"gmt", "#!/bin/sh\nprintf 'a picture' > map.png\n"},
                                       std::pair{"gs", "#!/bin/sh\nexit 0\n"}}) {
        dir.write("bin/" + std::string(name), script);
        std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    }
    return bin;
}

TEST(MapProgram, ThePictureReplacesWhatALinkPointsToAndIsWrittenIntoAFifo) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const std::string bin = pictureWritingGmt(dir);
    // A copy in the temporary folder, because the last part of this test asks the program to write
    // over its grid; the fixture in the source tree is not put at risk.
    const std::string grid = dir.write("patch.feg", test::readFile(fixtures + "patch.feg"));

    const std::string real = dir.write("real.png", "an earlier picture");
    fs::create_symlink(real, dir.file("link.png"));
    const MapResult linked = runIn(dir, {grid, dir.file("link.png")}, bin);
    ASSERT_EQ(linked.status, 0) << linked.err;
    // Renaming a new file onto the link's name would replace the link and leave real.png with its
    // old text. These two checks together show that the target changed and the link did not.
    EXPECT_TRUE(fs::is_symlink(dir.file("link.png")));
    EXPECT_EQ(test::readFile(real), "a picture");

    const std::string fifo = dir.file("picture.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a fifo for writing waits until some reader has it open, so the reader needs a thread
    // of its own, started before the run.
    std::thread reader([&] { got = test::readFile(fifo); });
    const MapResult piped = runIn(dir, {grid, fifo}, bin);
    // Join before the ASSERT, which may return from the test: destroying a thread that is still
    // joinable ends the whole process. The join also makes it valid to read got here.
    reader.join();
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(got, "a picture");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // The grid itself, by its name or through a link, is never the picture.
    const std::string gridText = test::readFile(grid);
    fs::create_symlink(grid, dir.file("grid-link.png"));
    // The link has a different name but leads to the same file, so comparing path texts would not
    // catch it. The message must quote the picture as it was given, not the resolved target.
    for (const std::string& out : {grid, dir.file("grid-link.png")}) {
        SCOPED_TRACE(out);
        const MapResult r = runIn(dir, {grid, out}, bin);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "lithfill-map: the picture \"" + out + "\" would be written over the grid \"" + grid +
                             "\" it is drawn from; the grid is left untouched\n");
        EXPECT_EQ(test::readFile(grid), gridText);
    }
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string().rfind(sys::temporaryPrefix, 0), 0u) << e.path();
}

// Runs the built executable, unlike runIn, so the search path has to come from the PATH variable
// of the process itself. That PATH names only the temporary folder, which holds no gmt.
TEST(MapProgram, TheProgramWithoutGmtOnItsPathSaysWhatToInstall) {
    test::TempDir dir;
    test::RunSetup s;
    s.program = LF_MAP_EXE;
    s.env = {{"PATH", dir.path.string()}};
    s.envAlone = true;
    const test::ExeResult r = test::runExe({fixtures + "patch.feg", dir.file("out.png")}, s);
    // Statuses from 128 up stand for a death by signal, the number being the rest: 139 would be
    // reported as signal 11. Checked first, so that a crash is not shown as a merely wrong status.
    ASSERT_LT(r.status, 128) << "ended by signal " << r.status - 128;   // it exited
    EXPECT_EQ(r.status, 2);
    const std::string& err = r.err;
    EXPECT_NE(err.find("gmt gmt-gshhg-low ghostscript"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
}

// --help (or -h), anywhere among the arguments, is the usage on standard
// output and status 0, with no grid read and no gmt needed; the usage written
// nowhere is an output error.
TEST(MapProgram, HelpWritesTheUsageOnStandardOutput) {
    test::TempDir dir;
    // The third case has a usable grid and a picture name, so it would go on to draw if --help
    // were missed at the end; the last names a grid that was never made, so reading it would be an
    // error.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {fixtures + "patch.feg", dir.file("out.png"), "--mesh", "--help"}, {"--help", "a.feg"}}) {
        SCOPED_TRACE(args.front());
        test::RunSetup s;
        s.program = LF_MAP_EXE;
        s.env = {{"PATH", dir.path.string()}};
        s.envAlone = true;
        const test::ExeResult r = test::runExe(args, s);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: lithfill-map GRID.feg OUT.png [--field NAME]... [--mesh] [--faults] [--title TEXT]\n", 0), 0u)
            << r.out;
        for (const char* part : {"elevation, heat-flow, crust, mantle-lithosphere, density-anomaly, cooling-curvature",
                                 "--mesh", "--faults", "--title TEXT", "--help, -h", "Exit status: 0"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
    }
    test::RunSetup full;
    full.program = LF_MAP_EXE;
    // Linux's /dev/full opens normally but fails every write with "no space left", which makes the
    // output error without filling a disk.
    full.screen = "/dev/full";
    const test::ExeResult r = test::runExe({"--help"}, full);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("lithfill-map: cannot write the usage on standard output: ", 0), 0u) << r.err;
    // An unknown option before it is still a usage error, on standard error.
    test::RunSetup plain;
    plain.program = LF_MAP_EXE;
    // The order matters: the unknown option stands before --help and decides the outcome, so
    // standard output stays empty.
    const test::ExeResult wrong = test::runExe({"--colour", "--help"}, plain);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("unknown option \"--colour\"\nusage: lithfill-map"), std::string::npos) << wrong.err;
}

// Runs lithfill2023 on a grid with generated datasets; returns the filled grid.
std::string fillGrid(const test::TempDir& dir, const std::string& grid, double lonMin, double lonMax, double latMin,
                     double latMax, double spacing) {
    // The datasets cover the given longitude and latitude ranges at the given spacing in degrees,
    // so callers pick ranges that contain their grid.
    const tools::DatasetSetFiles d = tools::writeDatasetSet(dir.file("data"), lonMin, lonMax, latMin, latMax, spacing);
    const std::string filled = dir.file("filled.feg");
    // The files are told apart by position alone, so this order must match what lithfill2023
    // expects; the filled grid comes last.
    const test::ExeResult r = test::runExe({dir.file("run.log"), source + "/examples/earth.params", grid, d.elevation,
                                            d.heatFlow, d.seafloorAge, d.crustalThickness, d.mantle, filled},
                                           {}, "\n\n\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    return filled;
}

TEST(MapProgram, TheExampleMapShowsSixFieldsInManyColours) {
    test::TempDir dir;
    const std::string filled = fillGrid(dir, source + "/examples/global.feg", -180, 180, -90, 90, 2.0);
    const std::string png = dir.file("example-map.png");
    const MapResult r = runIn(dir, {filled, png}, systemPath());
    // ASSERT, because readPng throws when there is no picture; stopping here shows the program's
    // own error text instead.
    ASSERT_EQ(r.status, 0) << r.err;
    // No --field was given, so all six fields are drawn.
    EXPECT_NE(r.out.find("6 fields"), std::string::npos) << r.out;
    const test::Picture p = test::readPng(png);
    EXPECT_GE(p.width, 1600u);
    // Integer division: at a width of 1600 the height must be more than 533.
    EXPECT_GT(p.height, p.width / 3);
    // Six maps in palettes of a dozen steps or more. Colours that cover 2000
    // pixels or more are areas of the maps (a step of a colour bar is
    // smaller): a blank picture has two or three of them, maps filled with a
    // single colour each about ten.
    EXPECT_GE(test::areaColours(p, 2000), 30u);
}

TEST(MapProgram, AFaultedPatchWithMeshAndFaults) {
    test::TempDir dir;
    tools::PatchOptions o;
    o.lonMin = 10, o.lonMax = 30, o.latMin = -10, o.latMax = 10;
    o.columns = 11, o.rows = 11;
    o.faultLines = 2;
    o.gap = 0.01;
    // Two fault lines of 11 nodes each make 22, so this number must change along with faultLines
    // or the size of the patch.
    o.numbering.fakeNodes = 22;   // the east copies of the fault nodes
    o.numbering.n1000 = 1000;
    const tools::GeneratedGrid g = tools::makeRegionalPatch(o);
    const std::string grid = test::writeFegFile(dir, "faulted.feg", g.grid, g.nodal);
    // The datasets reach 10 degrees beyond the patch on each side: 0 to 40 around 10 to 30 in
    // longitude, -20 to 20 around -10 to 10 in latitude.
    const std::string filled = fillGrid(dir, grid, 0, 40, -20, 20, 1.0);
    const std::string png = dir.file("faulted.png");
    // The @ in the title is deliberate input: GMT treats that character as the start of an escape
    // in its texts. Only the exit status and the colours are checked afterwards, not the
    // lettering.
    const MapResult r = runIn(dir, {filled, png, "--mesh", "--faults", "--field", "crust", "--field", "heat-flow",
                                    "--title", "Faulted patch @ 20 E"},
                              systemPath());
    ASSERT_EQ(r.status, 0) << r.err;
    const test::Picture p = test::readPng(png);
    EXPECT_GE(p.width, 1600u);
    // The crust in a dozen steps (the heat-flow of this patch is one value).
    EXPECT_GE(test::areaColours(p, 2000), 12u);
    // The fault lines are drawn in magenta over everything else.
    EXPECT_GE(test::pixelsOf(p, {255, 0, 255}), 500u);
}

} // namespace
} // namespace lf::map
