#pragma once
// A long read asks now and then, between its steps, whether the one who
// called it wants it to stop: the Python module installs a query that takes
// the interpreter's signals, so that Ctrl-C ends a fill while a large dataset
// is read. The query belongs to the thread that installed it and is asked
// only there (the readers' own workers never ask), at most once in
// stopInterval. The program installs none: its signals have handlers of
// their own, and its readers run as they always did.
#include <chrono>

namespace lf::sys {

// Thrown by stopPoint when the query says stop. Not a std::exception, so
// that no catch of a reader's own errors takes it for one of them.
struct StopRequested {};

inline constexpr std::chrono::milliseconds stopInterval{50};

// The query of the calling thread while this lives (the one before it back
// afterwards). query(context) is asked with the floating-point traps held.
using StopQuery = bool (*)(void* context);
class StopQueryScope {
public:
    StopQueryScope(StopQuery query, void* context, std::chrono::nanoseconds interval = stopInterval) noexcept;
    ~StopQueryScope();
    StopQueryScope(const StopQueryScope&) = delete;
    StopQueryScope& operator=(const StopQueryScope&) = delete;

private:
    StopQuery outerQuery_;
    void* outerContext_;
    std::chrono::nanoseconds outerInterval_;
};

// Whether the calling thread's query says stop (asked when stopInterval has
// passed since it was last asked); false on a thread without a query. Once it
// has said stop, it says so again at once until the scope ends.
bool stopWanted() noexcept;

// Throws StopRequested when stopWanted().
void stopPoint();

} // namespace lf::sys
