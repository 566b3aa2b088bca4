#include "grid/grid_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "common/capacities.h"
#include "common/run_errors.h"
#include "grid/grid_reader.h"
#include "support/test_io.h"

namespace {

using lf::FiniteElementGrid;
using lf::NodalFields;

constexpr double deg = 0.0174532925199433;

struct Node {
    double lon, lat, elev, hf, zM, tL, chem, cool;
};

void setNodes(FiniteElementGrid& g, NodalFields& n, const std::vector<Node>& nodes) {
    g.numNod = static_cast<int>(nodes.size());
    g.theta.assign(nodes.size() + 1, 0.0);
    g.phi.assign(nodes.size() + 1, 0.0);
    n.resize(g.numNod);
    for (std::size_t i = 1; i <= nodes.size(); ++i) {
        const Node& d = nodes[i - 1];
        g.phi[i] = d.lon * deg;
        g.theta[i] = (90.0 - d.lat) * deg;
        n.ELEV[i] = d.elev;
        n.dQdTdA[i] = d.hf;
        n.zMNode[i] = d.zM;
        n.tLNode[i] = d.tL;
        n.chemical_Delta_rho[i] = d.chem;
        n.cooling_curvature[i] = d.cool;
    }
}

struct Fault {
    std::array<int, 4> nodes;
    double dip1, dip2;   // held angles, degrees 0..180
    double offset;
    int lr;
};

void setElements(FiniteElementGrid& g, const std::vector<std::pair<std::array<int, 3>, int>>& elements) {
    g.numEl = static_cast<int>(elements.size());
    g.elementNodes.assign(elements.size() + 1, {});
    g.elementLR.assign(elements.size() + 1, 0);
    for (std::size_t e = 1; e <= elements.size(); ++e) {
        g.elementNodes[e] = elements[e - 1].first;
        g.elementLR[e] = elements[e - 1].second;
    }
}

void setFaults(FiniteElementGrid& g, const std::vector<Fault>& faults) {
    g.nFl = static_cast<int>(faults.size());
    g.faultNodes.assign(faults.size() + 1, {});
    g.faultDips.assign(faults.size() + 1, {});
    g.faultOffset.assign(faults.size() + 1, 0.0);
    g.faultLR.assign(faults.size() + 1, 0);
    for (std::size_t f = 1; f <= faults.size(); ++f) {
        const Fault& d = faults[f - 1];
        g.faultNodes[f] = d.nodes;
        g.faultDips[f] = {d.dip1 * deg, d.dip2 * deg};
        g.faultOffset[f] = d.offset;
        g.faultLR[f] = d.lr;
    }
}

// The grid of fixtures/small.feg: three real nodes and fake node 1001 (index 4),
// LR numbers 0, -2 and 5, held dips of 120, 90.005, 0 and 45 degrees.
void smallGrid(FiniteElementGrid& g, NodalFields& n) {
    g.title = "Sample grid for the writer" + std::string(54, ' ');
    g.nRealN = 3;
    g.nFakeN = 1;
    g.N1000 = 1000;
    g.brief = true;
    setNodes(g, n, {{200, 45.5, 1234.5, 0.0656, 35000, 95000, -12.5, 1.5e-9},
                    {-30, -10.25, -4500, 0.3, 6570, 0, 0, -2.25e-10},
                    {12.345678, 89.99, 12, 0.3, 7000, 123456, 49.99, 0},
                    {359.5, -89.99, -0.5, 0.0425, 1e5, 2.5e5, -50, 3e-8}});
    setElements(g, {{{1, 2, 4}, 0}, {{2, 3, 4}, -2}, {{3, 1, 4}, 5}});
    setFaults(g, {{{1, 2, 3, 4}, 120, 90.005, 2500, 0}, {{2, 1, 4, 3}, 0, 45, 0, 12}});
}

std::string writeToFile(const FiniteElementGrid& g, const NodalFields& n, std::string* screen = nullptr) {
    lf::test::TestIo t;
    const std::string path = t.output(14, "out.feg");
    lf::writeGrid(t.io, 14, g, n);
    if (screen) *screen = t.screen();
    return lf::test::readFile(path);
}

TEST(GridWriter, WritesTheColumnLayout) {
    FiniteElementGrid g;
    NodalFields n;
    smallGrid(g, n);
    std::string screen;
    const std::string written = writeToFile(g, n, &screen);
    EXPECT_EQ(written, lf::test::readFile(LF_SOURCE_DIR "/tests/grid/fixtures/small.feg"));
    // The announcement and the prompt line go to the screen; the name itself
    // comes from the connection of unit 14 (FORT14 here, so no question).
    EXPECT_EQ(screen, "\n\nREADY TO CREATE OUTPUT .FEG FILE ON UNIT  14\n"
                      "Please enter a (new) filename with \".feg\" ending: ");
}

TEST(GridWriter, WithoutFaultsTheFileEndsWithTheFaultCount) {
    FiniteElementGrid g;
    NodalFields n;
    smallGrid(g, n);
    setFaults(g, {});
    const std::string written = writeToFile(g, n);
    const std::string last = "         0 (nFl =  NUMBER OF CURVILINEAR FAULT ELEMENTS)\n";
    ASSERT_GE(written.size(), last.size());
    EXPECT_EQ(written.substr(written.size() - last.size()), last);
}

// Write, read back, compare to the precision of each field, and write again:
// the second file must equal the first byte for byte.
TEST(GridWriter, ReadBackGivesTheGridToThePrecisionOfItsFields) {
    FiniteElementGrid g;
    NodalFields n;
    g.title = "Round trip" + std::string(70, ' ');
    g.nRealN = 5;
    g.nFakeN = 3;
    g.N1000 = 500;
    setNodes(g, n, {{0.123456, 1.5, 1234.567, 0.0712, 1, 2, 3, 4},
                    {200.0, -45.25, -5432.1, 0.3, 0, 0, 0, 0},
                    {-30.0, 89.99, 0.0, 0.0, 0, 0, 0, 0},
                    {359.99999, -89.99, 8848.0, 0.11, 0, 0, 0, 0},
                    {-179.5, 0.000004, 1e-3, 1.234e-5, 0, 0, 0, 0},
                    {10, 10, 10, 0.01, 0, 0, 0, 0},
                    {20, 20, 20, 0.02, 0, 0, 0, 0},
                    {30, -30, -30, 0.03, 0, 0, 0, 0}});
    setElements(g, {{{1, 2, 6}, 3}, {{6, 7, 8}, -4}, {{2, 3, 8}, 0}, {{8, 4, 5}, 2147483}});
    setFaults(g, {{{1, 6, 7, 2}, 150.0, 90.0, 1234.5, -1},
                  {{7, 8, 3, 6}, 0.0, 179.9, 0.0, 0},
                  {{8, 5, 4, 3}, 45.04, 135.0, 3.3e4, 77}});

    lf::test::TestIo t("\n");
    const std::string first = t.output(14, "first.feg");
    lf::writeGrid(t.io, 14, g, n);
    // Read back by a run of its own: within one run an output is never read as an input.
    lf::test::TestIo back("", {{"FORT2", first}});
    FiniteElementGrid r;
    NodalFields rn;
    lf::readGrid(back.io, 2, 6, lf::maxDOF, lf::maxEl, lf::maxFEl, lf::maxNod, r, rn);

    EXPECT_EQ(r.title, g.title);
    EXPECT_EQ(r.numNod, g.numNod);
    EXPECT_EQ(r.nRealN, g.nRealN);
    EXPECT_EQ(r.nFakeN, g.nFakeN);
    EXPECT_EQ(r.N1000, g.N1000);
    EXPECT_TRUE(r.brief);
    for (int i = 1; i <= g.numNod; ++i) {
        SCOPED_TRACE("node index " + std::to_string(i));
        const auto k = static_cast<std::size_t>(i);
        EXPECT_NEAR(r.phi[k], g.phi[k], 0.51e-5 * deg);     // F11.5 degrees
        EXPECT_NEAR(r.theta[k], g.theta[k], 0.51e-5 * deg);
        EXPECT_NEAR(rn.ELEV[k], n.ELEV[k], 5e-3 * std::abs(n.ELEV[k]));   // ES10.2: 3 digits
        EXPECT_NEAR(rn.dQdTdA[k], n.dQdTdA[k], 5e-3 * std::abs(n.dQdTdA[k]));
    }
    EXPECT_EQ(r.elementNodes, g.elementNodes);
    EXPECT_EQ(r.elementLR, g.elementLR);
    EXPECT_EQ(r.faultNodes, g.faultNodes);
    EXPECT_EQ(r.faultLR, g.faultLR);
    for (int f = 1; f <= g.nFl; ++f) {
        SCOPED_TRACE("fault " + std::to_string(f));
        const auto k = static_cast<std::size_t>(f);
        for (std::size_t j = 0; j < 2; ++j) EXPECT_NEAR(r.faultDips[k][j], g.faultDips[k][j], 0.051 * deg);   // F6.1
        EXPECT_NEAR(r.faultOffset[k], g.faultOffset[k], 5e-3 * g.faultOffset[k]);
    }
    EXPECT_NEAR(r.greatestFaultOffset, 3.3e4, 1e-9);

    // The four computed fields are not read (they come from the node loop);
    // hand the written ones over for the second write.
    EXPECT_EQ(rn.zMNode, std::vector<double>(9, 0.0));
    rn.zMNode = n.zMNode;
    rn.tLNode = n.tLNode;
    rn.chemical_Delta_rho = n.chemical_Delta_rho;
    rn.cooling_curvature = n.cooling_curvature;
    const std::string second = t.output(15, "second.feg");
    lf::writeGrid(t.io, 15, r, rn);
    const std::string text = lf::test::readFile(first);
    EXPECT_EQ(lf::test::readFile(second), text);
    // Fake nodes are written back with their own numbers, in node, element and
    // fault records alike; a negative dip is written back negative.
    EXPECT_NE(text.find("\n     503  "), std::string::npos);
    EXPECT_NE(text.find("\n       2     501     502     503 LR      -4\n"), std::string::npos);
    EXPECT_NE(text.find("\n       1       1     501     502       2 -30.0  90.0  1.23E+03 LR      -1\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n       2     502     503       3     501   0.0  -0.1  0.00E+00\n"), std::string::npos);
}

// Keeps the process's file-size limit low while it lives, so that writes past
// it fail (with EFBIG: the signal is ignored meanwhile).
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit low = old;
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// A write that fails half-way leaves the earlier file of that name as it was
// and, once the units are closed, no temporary beside it.
TEST(GridWriterMended, AFailedWriteKeepsTheEarlierFile) {
    FiniteElementGrid g;
    NodalFields n;
    smallGrid(g, n);
    std::vector<Node> many(200, Node{10, 10, 1, 0.1, 1, 1, 1, 1});
    g.nRealN = 200;
    g.nFakeN = 0;
    setNodes(g, n, many);

    lf::test::TestIo t;
    const std::string path = t.output(14, "grid.feg");
    const std::string earlier = "the user's earlier grid\n";
    t.dir.write("grid.feg", earlier);
    {
        FileSizeLimit limit(4096);
        EXPECT_THROW(lf::writeGrid(t.io, 14, g, n), lf::IoError);
    }
    lf::closeAll(t.io);
    EXPECT_EQ(lf::test::readFile(path), earlier);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"grid.feg", "keyboard.txt", "screen.txt"}));

    // The same write without the limit replaces the file.
    lf::test::TestIo t2;
    t2.io.env.fortVars["FORT14"] = path;
    lf::writeGrid(t2.io, 14, g, n);
    lf::closeAll(t2.io);
    EXPECT_EQ(lf::test::readFile(path).substr(0, 26), "Sample grid for the writer");
}

TEST(GridWriterMended, AFullDeviceIsARunTimeError) {
    FiniteElementGrid g;
    NodalFields n;
    smallGrid(g, n);
    lf::test::TestIo t("", {{"FORT14", "/dev/full"}});
    try {
        lf::writeGrid(t.io, 14, g, n);
        ADD_FAILURE() << "no error";
    } catch (const lf::IoError& e) {
        EXPECT_EQ(e.unit, 14);
        EXPECT_EQ(e.file, "/dev/full");
    }
}

} // namespace
