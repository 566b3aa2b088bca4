#include "sys/worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "sys/held_traps.h"

namespace lf::sys {
namespace {

// The starts left before a start fails (tests only); < 0: no limit.
std::atomic<long> startsLeft{-1};

bool mayStartThread() {
    long left = startsLeft.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (startsLeft.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

// What a worker blocks: every signal but those a thread raises itself by what
// it does (a trap, a bad access, an abort, a write to a closed pipe or past
// the limit on file sizes), which must reach the thread that caused them.
sigset_t workerSignals() {
    sigset_t s;
    sigfillset(&s);
    for (const int sig : {SIGFPE, SIGBUS, SIGSEGV, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE, SIGXFSZ})
        sigdelset(&s, sig);
    return s;
}

} // namespace

std::size_t usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void failThreadStartsAfter(long n) { startsLeft.store(n); }

void WorkerPool::takeStarterMode() {
    if (modeTaken_) return;
    std::fegetenv(&starterMode_);
    starterTraps_ = fegetexcept() & FE_ALL_EXCEPT;
    modeTaken_ = true;
}

std::size_t WorkerPool::start(std::size_t n, const std::function<void(std::size_t)>& work) {
    takeStarterMode();
    if (n == 0) return 0;
    try {
        threads_.reserve(threads_.size() + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A thread starts with the signal mask of the thread that makes it: the
    // starter blocks the signals meanwhile, so that no worker ever runs
    // without them blocked.
    const sigset_t block = workerSignals();
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    std::size_t made = 0;
    for (; made < n && mayStartThread(); ++made) {
        {
            const std::lock_guard<std::mutex> hold(m_);
            ++running_;
        }
        try {
            threads_.emplace_back([this, work, i = startedEver_] {
                runAsWorker([&] { work(i); });
                const std::lock_guard<std::mutex> hold(m_);
                --running_;
                ended_.notify_all();
            });
        } catch (...) {   // std::system_error (no thread to be had) or std::bad_alloc
            const std::lock_guard<std::mutex> hold(m_);
            --running_;
            break;
        }
        ++startedEver_;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return made;
}

void WorkerPool::runAsWorker(const std::function<void()>& work) {
    std::fesetenv(&starterMode_);
    try {
        if (options_.holdTraps) {
            const HeldTraps held;
            work();
            if (const int raised = std::fetestexcept(starterTraps_); raised != 0) {
                const std::lock_guard<std::mutex> hold(m_);
                flags_ |= raised;
            }
        } else {
            work();
        }
    } catch (...) {
        const std::lock_guard<std::mutex> hold(m_);
        if (!error_) error_ = std::current_exception();
    }
}

void WorkerPool::runHere(const std::function<void()>& work) {
    takeStarterMode();
    std::fenv_t own;
    std::fegetenv(&own);
    runAsWorker(work);
    std::fesetenv(&own);
}

bool WorkerPool::waitFor(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(m_);
    return ended_.wait_for(lock, most, [&] { return running_ == 0; });
}

void WorkerPool::join() noexcept {
    for (std::thread& t : threads_) {
        try {
            if (t.joinable()) t.join();
        } catch (...) {
        }
    }
    threads_.clear();
}

void WorkerPool::finish() {
    join();
    std::exception_ptr error;
    int raised = 0;
    {
        const std::lock_guard<std::mutex> hold(m_);
        std::swap(error, error_);
        std::swap(raised, flags_);
    }
    if (error) std::rethrow_exception(error);
    if (raised != 0) std::feraiseexcept(raised);
}

std::size_t runOnThreads(std::size_t n, const std::function<void(std::size_t)>& work, WorkerOptions o) {
    WorkerPool pool(o);
    const std::size_t others = pool.start(n > 1 ? n - 1 : 0, [&](std::size_t i) { work(i + 1); });
    pool.runHere([&] { work(0); });
    pool.finish();
    return others + 1;
}

} // namespace lf::sys
