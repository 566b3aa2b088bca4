// lithfill-map's interrupts: SIGINT, SIGTERM and SIGHUP are noted (the
// program ends between gmt runs), but a signal ignored when the program
// starts (a job in the background, nohup) stays ignored.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "map/gmt_process.h"

namespace lf::map {
namespace {

TEST(MapInterrupts, ASignalIgnoredAtTheStartStaysIgnoredAndTheOthersAreNoted) {
    for (const int ignored : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(ignored);
        const auto run = [ignored] {
            std::signal(ignored, SIG_IGN);
            takeInterrupts();
            ::raise(ignored);
            struct sigaction now {};
            ::sigaction(ignored, nullptr, &now);
            if (interruptSignal() != 0 || now.sa_handler != SIG_IGN) ::_exit(2);
            for (const int other : {SIGINT, SIGTERM, SIGHUP}) {
                if (other == ignored) continue;
                ::raise(other);
                if (interruptSignal() != other) ::_exit(3);
            }
            ::_exit(0);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace lf::map
