#pragma once
// The inputs of a whole run from the generators: a regional patch cut by one
// fault line, with fake nodes, the example parameter file and five global
// datasets at 10 degrees, all in a temporary directory of their own.
#include <string>
#include <vector>

#include "lib/dataset_generator.h"
#include "support/test_io.h"

namespace lf::test {

// The size of the patch: its columns and rows of nodes, and how many nodes
// are numbered as fake ones.
struct PatchSize {
    int columns = 5;
    int rows = 4;
    int fakeNodes = 2;
};

struct FaultedPatchRun {
    TempDir dir;
    std::string log, params, grid, output;   // output: the new grid, not yet written
    tools::DatasetSetFiles data;

    explicit FaultedPatchRun(PatchSize size = {});

    // The nine file names in the order the program asks for them, then
    // --quiet, which keeps the dataset notes and the summary off standard
    // error, so that a run-time report stands there alone (it follows them
    // otherwise).
    std::vector<std::string> args() const;
};

} // namespace lf::test
