#pragma once
// Classes of a double told from its bits alone, so that no value (a NaN above
// all) reaches a floating-point comparison: comparing a NaN raises the invalid
// operation, which the run traps, and a denormal compares equal to 0 when
// denormal operands are taken as zero.
//
// An IEEE 754 double is a sign bit (63), an 11-bit biased exponent (62..52)
// and a 52-bit fraction (51..0). The exponent is all ones for an infinity
// (fraction 0) or a NaN (fraction not 0), and all zeros for a zero (fraction
// 0) or a denormal (fraction not 0); every other exponent is a normal number.
#include <bit>
#include <cstdint>

namespace lf::sys {

inline constexpr std::uint64_t exponentBits = 0x7FF0000000000000ull;
inline constexpr std::uint64_t fractionBits = 0x000FFFFFFFFFFFFFull;

constexpr std::uint64_t bitsOf(double v) noexcept { return std::bit_cast<std::uint64_t>(v); }

// Neither an infinity nor a NaN.
constexpr bool isFinite(double v) noexcept { return (bitsOf(v) & exponentBits) != exponentBits; }

constexpr bool isNaN(double v) noexcept {
    const std::uint64_t b = bitsOf(v);
    return (b & exponentBits) == exponentBits && (b & fractionBits) != 0;
}

constexpr bool isInfinite(double v) noexcept { return (bitsOf(v) & ~(std::uint64_t{1} << 63)) == exponentBits; }

// A normal number or a zero of either sign: finite and not denormal. A zero
// has no bit set but the sign, which the shift drops.
constexpr bool isNormalOrZero(double v) noexcept {
    const std::uint64_t b = bitsOf(v);
    const std::uint64_t exponent = b & exponentBits;
    return (exponent != 0 && exponent != exponentBits) || (b << 1) == 0;
}

constexpr bool signBit(double v) noexcept { return (bitsOf(v) >> 63) != 0; }

// The same for a float: sign bit 31, 8-bit exponent (30..23), 23-bit fraction.
inline constexpr std::uint32_t exponentBits32 = 0x7F800000u;

constexpr bool isFinite(float v) noexcept { return (std::bit_cast<std::uint32_t>(v) & exponentBits32) != exponentBits32; }

constexpr bool isInfinite(float v) noexcept {
    return (std::bit_cast<std::uint32_t>(v) & ~(std::uint32_t{1} << 31)) == exponentBits32;
}

} // namespace lf::sys
