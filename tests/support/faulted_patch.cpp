/*
 * Builds the inputs of a run in the constructor, inside the object's own directory, so the paths
 * from args() hold only while the object lives. The log and the filled grid get a name but no
 * file.
 */
#include "support/faulted_patch.h"

#include "lib/grid_generator.h"
#include "support/small_case.h"

namespace lf::test {

FaultedPatchRun::FaultedPatchRun(PatchSize size) {
    log = dir.file("run.log");
    params = dir.write("earth.params", readFile(std::string(LF_SOURCE_DIR) + "/examples/earth.params"));
    tools::PatchOptions o;
    o.columns = size.columns;
    o.rows = size.rows;
    o.faultLines = 1;
    o.offset = 1000;
    o.numbering.fakeNodes = size.fakeNodes;
    o.numbering.n1000 = 100;
    const tools::GeneratedGrid g = tools::makeRegionalPatch(o);
    // The generated grid reaches the run as text, through the program's own writer.
    grid = writeFegFile(dir, "patch.feg", g.grid, g.nodal);
    data = tools::writeDatasetSet(dir.file("data"), -180, 180, -90, 90, 10.0);
    output = dir.file("filled.feg");
}

std::vector<std::string> FaultedPatchRun::args() const {
    return {log, params, grid, data.elevation, data.heatFlow, data.seafloorAge, data.crustalThickness,
            data.mantle, output, "--quiet"};
}

} // namespace lf::test
