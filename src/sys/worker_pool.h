#pragma once
// The one way the project starts threads: a pool of workers that
//  - block every signal but those a thread raises by what it does itself
//    (SIGFPE, SIGBUS, SIGSEGV, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE,
//    SIGXFSZ), so that an interrupt (SIGINT, SIGTERM, SIGHUP) and any other
//    signal sent to the process are taken by a thread that is not a worker:
//    the one that started the program;
//  - start in the floating-point mode of the thread that starts them
//    (rounding, flush to zero, the traps) and, when asked, run with the traps
//    held: a flag a worker raises that the starter's mode traps is raised
//    again on the starter's thread by finish(), where it ends the work as it
//    would have ended it had the starter done that work itself; no trap
//    ever fires on such a worker;
//  - are fewer when the system cannot give a thread (start says how many
//    there are), and the starter does the work itself when there are none;
//  - are joined on every path: by finish(), join(), or the destructor (an
//    exception of the starter included). An exception a worker's work lets
//    out is kept, and finish() throws the first one.
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lf::sys {

// The processors this process may run on (taskset and container limits
// included), at least 1.
std::size_t usableProcessors();

struct WorkerOptions {
    bool holdTraps = false;   // run the work with the floating-point traps held
};

class WorkerPool {
public:
    explicit WorkerPool(WorkerOptions o = {}) : options_(o) {}
    ~WorkerPool() { join(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts up to n more workers, each running work(i) for its own i (from
    // 0, counted over every start of the pool); returns how many started,
    // from 0 when the system gives no thread. The starter's floating-point
    // mode is taken at the first start.
    std::size_t start(std::size_t n, const std::function<void(std::size_t)>& work);

    // Runs work on the calling thread as a worker runs it (the mode taken at
    // the first start, the traps held when asked, an exception kept), then
    // restores the calling thread's own mode.
    void runHere(const std::function<void()>& work);

    // Whether every worker started has ended, waiting at most the time given.
    bool waitFor(std::chrono::milliseconds most);

    // Joins every worker; nothing is raised or thrown. The pool may start
    // workers again afterwards.
    void join() noexcept;

    // Joins every worker, then throws the first exception a worker let out,
    // or raises on the calling thread the flags the workers raised that the
    // starter's mode traps.
    void finish();

    // The workers started and not yet joined.
    std::size_t size() const { return threads_.size(); }

private:
    void takeStarterMode();
    void runAsWorker(const std::function<void()>& work);

    WorkerOptions options_;
    std::vector<std::thread> threads_;
    std::size_t startedEver_ = 0;
    bool modeTaken_ = false;
    std::fenv_t starterMode_{};
    int starterTraps_ = 0;

    std::mutex m_;
    std::condition_variable ended_;
    std::size_t running_ = 0;   // workers whose work has not returned
    int flags_ = 0;             // trapped flags the workers raised
    std::exception_ptr error_;
};

// Runs work(0) .. on up to n threads: work(0) on the calling thread, the
// others on workers of a pool of these options (fewer when the system cannot
// give them), and finishes the pool. Returns the threads that ran it.
std::size_t runOnThreads(std::size_t n, const std::function<void(std::size_t)>& work, WorkerOptions o = {});

// For tests: the next n thread starts succeed and every start after them
// fails as if the system had no thread to give; n < 0 lifts the limit.
void failThreadStartsAfter(long n);

} // namespace lf::sys
