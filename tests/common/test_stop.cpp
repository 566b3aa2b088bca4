#include "common/stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fields.h"
#include "common/run_errors.h"
#include "support/test_io.h"

namespace lf {
namespace {

TEST(Stop, TheBlockIsWrittenWholeBeforeThePauseAndTheStop) {
    {   // on the console: the lines, then the prompt, then FatalStop once Enter is read
        test::TestIo t("\n");
        const std::vector<std::string> gathered = {" first", " second"};
        EXPECT_THROW(stopWith({t.io, 6}, gathered), FatalStop);
        EXPECT_EQ(t.screen(), "first\nsecond\nPress [Enter]..");
    }
    {   // in a file: the block is there even when the pause itself fails
        test::TestIo t("");
        const std::string log = t.output(13, "log.txt");
        EXPECT_THROW(stopWith({t.io, 13}, {" ", Rec(" ERR0R: n (").i(-1, 6).a(")")}), IoError);
        closeAll(t.io);
        EXPECT_EQ(test::readFile(log), " \n ERR0R: n (    -1)\n");
        EXPECT_EQ(t.screen(), "Press [Enter]..\n");   // closeAll ends the console line
    }
}

} // namespace
} // namespace lf
