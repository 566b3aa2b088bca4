#include "sys/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace lf::sys {
namespace {

double divided(double a, double b) { return a / b; }
double (*volatile divide)(double, double) = divided;   // a call the compiler cannot fold

// The signals a thread blocks, of those that matter here.
std::set<int> blockedOf(const sigset_t& mask) {
    std::set<int> s;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGCHLD, SIGFPE, SIGBUS, SIGSEGV, SIGPIPE})
        if (sigismember(&mask, sig) == 1) s.insert(sig);
    return s;
}

std::set<int> blockedHere() {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return blockedOf(mask);
}

// Every worker blocks the signals sent to the process (an interrupt among
// them), so that only a thread that is not a worker takes them; those a
// thread raises by what it does reach it. The starter's mask is as it was.
TEST(WorkerPool, WorkersBlockEverySignalButThoseTheyRaiseThemselves) {
    const std::set<int> starter = blockedHere();
    std::mutex m;
    std::set<std::set<int>> seen;
    WorkerPool pool;
    EXPECT_EQ(pool.start(3, [&](std::size_t) {
        const std::set<int> b = blockedHere();
        const std::lock_guard<std::mutex> hold(m);
        seen.insert(b);
    }), 3u);
    pool.finish();
    EXPECT_EQ(seen, (std::set<std::set<int>>{{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGCHLD}}));
    EXPECT_EQ(blockedHere(), starter);
}

// When the system gives no more threads, the pool has fewer workers, and the
// caller of runOnThreads does the work alone when it has none.
TEST(WorkerPool, FewerWorkersWhenNoMoreThreadsAreToBeHad) {
    struct Case {
        long starts;
        std::size_t asked, started;
    };
    for (const Case c : {Case{0, 4, 0}, Case{2, 5, 2}, Case{-1, 3, 3}}) {
        SCOPED_TRACE(c.starts);
        failThreadStartsAfter(c.starts);
        WorkerPool pool;
        std::atomic<std::size_t> ran{0};
        std::mutex m;
        std::set<std::size_t> indexes;
        const std::size_t started = pool.start(c.asked, [&](std::size_t i) {
            ++ran;
            const std::lock_guard<std::mutex> hold(m);
            indexes.insert(i);
        });
        pool.finish();
        failThreadStartsAfter(-1);
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(ran.load(), c.started);
        EXPECT_EQ(indexes.size(), c.started);
        if (!indexes.empty()) {
            EXPECT_EQ(*indexes.rbegin(), c.started - 1);
        }
    }
    for (const long starts : {0L, 1L}) {
        failThreadStartsAfter(starts);
        std::atomic<std::size_t> next{0}, done{0};
        const std::size_t threads = runOnThreads(4, [&](std::size_t) {
            while (next.fetch_add(1) < 100) ++done;
        });
        failThreadStartsAfter(-1);
        EXPECT_EQ(threads, static_cast<std::size_t>(starts) + 1);
        EXPECT_EQ(done.load(), 100u);
    }
}

// The workers are joined on every path: an exception of the starter's while
// they run, and an exception of a worker's, which finish throws.
TEST(WorkerPool, WorkersAreJoinedWhenTheStarterOrAWorkerThrows) {
    std::atomic<int> ended{0};
    try {
        WorkerPool pool;
        pool.start(3, [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ended;
        });
        throw std::runtime_error("the starter's");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ended.load(), 3);

    WorkerPool pool;
    pool.start(4, [&](std::size_t i) {
        if (i == 2) throw std::invalid_argument("the third worker's");
    });
    EXPECT_TRUE(pool.waitFor(std::chrono::minutes(1)));
    EXPECT_THROW(pool.finish(), std::invalid_argument);
    pool.finish();   // thrown once
    EXPECT_THROW(runOnThreads(3, [](std::size_t i) {
        if (i == 0) throw std::out_of_range("the caller's part");
    }), std::out_of_range);
}

// Held traps: a fault of a worker's (or of the caller's part of
// runOnThreads) traps nowhere while the work runs; finish raises it again on
// the starter's thread when the starter's mode traps it, and drops it when
// it does not.
TEST(WorkerPool, HeldFaultsAreRaisedOnTheStartersThreadWhenItsModeTrapsThem) {
    const auto run = [](bool trapped, bool inCaller) {
        struct sigaction sa {};
        sa.sa_handler = [](int) { ::_exit(::gettid() == ::getpid() ? 30 : 31); };   // 30: on the starter's thread
        ::sigaction(SIGFPE, &sa, nullptr);
        if (trapped) feenableexcept(FE_DIVBYZERO);
        std::atomic<bool> workDone{false};
        runOnThreads(3, [&](std::size_t i) {
            if (i == (inCaller ? 0u : 2u)) static_cast<void>(divide(1.0, 0.0));
            workDone = true;
        }, {.holdTraps = true});
        ::_exit(workDone ? 32 : 33);   // 32: the work done and nothing raised
    };
    for (const bool inCaller : {false, true}) {
        SCOPED_TRACE(inCaller);
        EXPECT_EXIT(run(true, inCaller), ::testing::ExitedWithCode(30), "");
        EXPECT_EXIT(run(false, inCaller), ::testing::ExitedWithCode(32), "");
    }
    // Without held traps the worker computes in the starter's mode.
    std::set<int> traps;
    std::mutex m;
    std::fenv_t before;
    std::fegetenv(&before);
    feenableexcept(FE_OVERFLOW);
    runOnThreads(2, [&](std::size_t) {
        const std::lock_guard<std::mutex> hold(m);
        traps.insert(fegetexcept());
    });
    runOnThreads(2, [&](std::size_t) {
        const std::lock_guard<std::mutex> hold(m);
        traps.insert(fegetexcept() | 0x1000);
    }, {.holdTraps = true});
    std::fesetenv(&before);
    EXPECT_EQ(traps, (std::set<int>{FE_OVERFLOW, 0x1000}));
}

} // namespace
} // namespace lf::sys
