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

// The stop carries its block and unit, so that a caller can show the message
// without scraping a console; outside a run nothing pauses.
TEST(Stop, TheStopCarriesItsBlockAndItsUnit) {
    const std::vector<std::string> block = {" ", " ERR0R: NODE      7 LIES ON A POLE.", "  ", " MOVE THIS NODE."};
    auto caught = [&](const MessageSink& sink) {
        try {
            stopWith(sink, block);
        } catch (const FatalStop& s) {
            return s;
        }
        ADD_FAILURE() << "no stop";
        return FatalStop{};
    };
    {   // in a run: written to the unit, paused, and carried
        test::TestIo t("\n");
        const FatalStop s = caught({t.io, 6});
        EXPECT_EQ(s.unit, 6);
        EXPECT_EQ(s.lines, block);
        EXPECT_EQ(t.screen(), "\nERR0R: NODE      7 LIES ON A POLE.\n \nMOVE THIS NODE.\nPress [Enter]..");
    }
    {   // outside a run: kept when asked, never paused
        std::vector<std::string> kept{" earlier"};
        const FatalStop s = caught(MessageSink::keeping(&kept));
        EXPECT_EQ(s.lines, block);
        EXPECT_EQ(kept.size(), 1 + block.size());
        EXPECT_EQ(kept.back(), block.back());
        EXPECT_EQ(caught(MessageSink::keeping(nullptr)).lines, block);
    }
    // As a console shows it: no carriage control, no empty records.
    EXPECT_EQ(describe(FatalStop{6, block}, "  "), "  ERR0R: NODE      7 LIES ON A POLE.\n  MOVE THIS NODE.");
    EXPECT_EQ(describe(FatalStop{6, {" ", ""}}), "");
}

} // namespace
} // namespace lf
