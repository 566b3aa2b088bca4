#pragma once
// Holding the floating-point traps while code runs whose floating-point
// exceptions are answers, not faults: a library that converts and compares
// values (NaN among them), a conversion whose overflow tells a value too large
// from one too small. Holding saves the whole floating-point environment,
// clears the flags and traps nothing; the end of the hold restores the saved
// environment, traps and flags as they were, and drops the flags raised meanwhile.
//
// GCC moves arithmetic written in place across the calls that begin and end
// the hold (it does not follow the floating-point environment), so what is
// held must be a call of a function of another file or library, or, with
// withTrapsHeld, a computation of a floating-point value, which is kept in
// memory before the hold ends.
#include <cfenv>
#include <type_traits>

namespace lf::sys {

struct HeldTraps {
    HeldTraps() noexcept { std::feholdexcept(&saved_); }
    ~HeldTraps() { std::fesetenv(&saved_); }
    HeldTraps(const HeldTraps&) = delete;
    HeldTraps& operator=(const HeldTraps&) = delete;
private:
    std::fenv_t saved_;
};

// Runs f with the traps held and returns what it returns.
template <class F>
decltype(auto) withTrapsHeld(F&& f) {
    using R = decltype(f());
    const HeldTraps held;
    if constexpr (std::is_floating_point_v<R>) {
        const volatile R kept = f();   // computed before the hold ends
        return static_cast<R>(kept);
    } else {
        return f();
    }
}

} // namespace lf::sys
