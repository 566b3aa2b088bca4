/*
 * Keeps one stop query per thread in a thread-local record that nested scopes save and restore,
 * pacing its calls by the steady clock.
 */
#include "sys/stop_request.h"

#include "sys/held_traps.h"

namespace lf::sys {

namespace {

struct ThreadQuery {
    StopQuery query = nullptr;
    void* context = nullptr;
    std::chrono::nanoseconds interval = stopInterval;
    bool said = false;
    std::chrono::steady_clock::time_point last{};
};
thread_local ThreadQuery mine;

// An exception let out by the query ends the process, since this is noexcept.
bool ask() noexcept {
    const HeldTraps held;
    return mine.query(mine.context);
}

} // namespace

StopQueryScope::StopQueryScope(StopQuery query, void* context, std::chrono::nanoseconds interval) noexcept
    : outerQuery_(mine.query), outerContext_(mine.context), outerInterval_(mine.interval) {
    mine.query = query;
    mine.context = context;
    mine.interval = interval;
    mine.said = false;
    // The first ask comes a full interval after this: at 50 ms, a 40 ms read never asks.
    mine.last = std::chrono::steady_clock::now();
}

StopQueryScope::~StopQueryScope() {
    mine.query = outerQuery_;
    mine.context = outerContext_;
    mine.interval = outerInterval_;
    // An outer query's earlier yes is not kept: it is asked again, once its interval has passed
    // since the inner scope's start or last ask.
    mine.said = false;
}

bool stopWanted() noexcept {
    if (mine.query == nullptr) return false;
    if (mine.said) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - mine.last < mine.interval) return false;
    mine.last = now;
    mine.said = ask();
    return mine.said;
}

void stopPoint() {
    if (stopWanted()) throw StopRequested{};
}

} // namespace lf::sys
