// Labels: e2e
// Standard error (or input, or output) closed when the program starts: no
// file the run opens takes its place, so the log holds only the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

TEST(StandardFds, WithStandardErrorClosedTheDatasetNotesStayOutOfTheLog) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    RunSetup s;
    s.keyboard = "\n\n\n\n";
    const ExeResult open = runExe(c.args(), s);
    ASSERT_EQ(open.status, 0) << open.err;
    ASSERT_NE(open.err.find("lithfill2023: unit 3"), std::string::npos) << open.err;   // the notes go there
    const std::string log = readFile(c.log);
    const std::string grid = readFile(c.output);

    s.program = "/bin/sh";
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>&-", LF_EXE};
    for (const auto& a : c.args()) args.push_back(a);
    const ExeResult closed = runExe(args, s);
    ASSERT_EQ(closed.status, 0) << closed.err;
    EXPECT_EQ(closed.out, open.out);
    EXPECT_EQ(readFile(c.log), log);
    EXPECT_EQ(readFile(c.output), grid);
}

} // namespace
} // namespace lf::test
