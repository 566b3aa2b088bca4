/*
 * Checks the record of a run's progress from its two sides: the fields that runPlace returns, and
 * the text that describeRunContext writes into a buffer. The tests drive it with enterPhase,
 * noteUnitFile and noteNode and compare both views. The record is shared by the whole process, so
 * each test calls beginRunPlace before anything else.
 */
#include "driver/run_place.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_context.h"

namespace lf {
namespace {

// The returned length ends the string, so an empty mirror comes back as "" whatever the buffer
// held before.
std::string mirrored() {
    char buf[2048];
    return std::string(buf, describeRunContext(buf, sizeof buf));
}

// The report's phase and the signal handlers' mirror are one record: each
// phase entered names the same step in both, the rise included.
TEST(RunPlace, EachPhaseIsTheSameStepForTheReportAndTheMirror) {
    beginRunPlace();
    EXPECT_EQ(runPlace().phase, RunPhase::Start);
    EXPECT_EQ(mirrored(), "");
    // Units 1, 3 and 14 get a name and unit 2 gets none, so the grid phase below shows the text
    // without its file part.
    noteUnitFile(1, "p.params");
    noteUnitFile(3, "data/elevation.grd");
    noteUnitFile(14, "out.feg");
    struct Case {
        RunPhase phase;
        int unit;
        const char* name;
        std::string mirror;
    };
    const Case cases[] = {
        {RunPhase::Parameters, 1, "parameters", "reading unit 1 (file \"p.params\")"},
        {RunPhase::Grid, 2, "grid", "reading unit 2"},
        {RunPhase::Verification, 0, "verification", "verifying the grid"},
        {RunPhase::Datasets, 3, "datasets", "reading unit 3 (file \"data/elevation.grd\")"},
        {RunPhase::Rise, 0, "rise", "building the reference column of a spreading rise from the parameters"},
        {RunPhase::Nodes, 0, "nodes", "starting the loop over the nodes"},
        {RunPhase::Output, 14, "output", "writing the new grid on unit 14 (file \"out.feg\")"},
        {RunPhase::End, 0, "end", "ending the run"},
    };
    for (const Case& c : cases) {
        enterPhase(c.phase, c.unit);
        EXPECT_EQ(runPlace().phase, c.phase) << c.name;
        EXPECT_EQ(runPlace().unit, c.unit) << c.name;
        EXPECT_STREQ(runPhaseName(c.phase), c.name);
        EXPECT_EQ(mirrored(), c.mirror) << c.name;
    }
    enterPhase(RunPhase::Nodes);
    // A node changes the mirror's text but not the phase; -30.25 is printed with four decimals, as
    // -30.2500.
    noteNode(17, 12.5, -30.25);
    EXPECT_EQ(runPlace().phase, RunPhase::Nodes);
    EXPECT_EQ(mirrored(), "computing node 17 at longitude 12.5000, latitude -30.2500");
}

TEST(RunPlace, EveryPhaseEnteredHasItsTimeAddedUp) {
    beginRunPlace();
    enterPhase(RunPhase::Datasets, 3);
    enterPhase(RunPhase::Datasets, 4);   // the same phase at another unit
    enterPhase(RunPhase::Nodes);
    const RunPlace& p = endRunPlace();
    for (const RunPhase ph : {RunPhase::Start, RunPhase::Datasets, RunPhase::Nodes})
        EXPECT_TRUE(p.entered[static_cast<std::size_t>(ph)]) << runPhaseName(ph);
    // Rise lies between Datasets and Nodes in the table above, yet going past it must not mark it
    // as entered.
    for (const RunPhase ph : {RunPhase::Parameters, RunPhase::Rise, RunPhase::Output})
        EXPECT_FALSE(p.entered[static_cast<std::size_t>(ph)]) << runPhaseName(ph);
    // Zero is allowed, since a phase may end within one tick of the clock.
    for (const double s : p.seconds) EXPECT_GE(s, 0.0);
    beginRunPlace();   // a new run begins with nothing entered
    EXPECT_FALSE(runPlace().entered[static_cast<std::size_t>(RunPhase::Nodes)]);
}

} // namespace
} // namespace lf
