#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lf {

// A small open-addressing hash table from 64-bit keys to integer values, for
// the cells of the node bins of the verification. Sized once for the number
// of keys it will hold; never shrinks. The key ~0 is reserved as the empty
// marker: no key built from cell numbers reaches it.
struct KeyTable {
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    std::vector<std::uint64_t> keys;
    std::vector<int> values;
    std::size_t mask = 0;
    int shift = 60;

    void reset(std::size_t expected) {
        std::size_t size = 16;
        shift = 60;
        while (size < 2 * expected + 16) { size *= 2; --shift; }
        keys.assign(size, empty);
        values.assign(size, 0);
        mask = size - 1;
    }
    std::size_t home(std::uint64_t key) const {
        // Fibonacci hashing: the top bits of the product depend on every bit of the key.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
    // The value of key, or nullptr when it is absent.
    const int* find(std::uint64_t key) const {
        for (std::size_t s = home(key);; s = (s + 1) & mask) {
            if (keys[s] == key) return &values[s];
            if (keys[s] == empty) return nullptr;
        }
    }
    // The value slot of key, inserting it with initial when it is absent;
    // inserted tells which.
    int& insert(std::uint64_t key, int initial, bool& inserted) {
        for (std::size_t s = home(key);; s = (s + 1) & mask) {
            if (keys[s] == key) { inserted = false; return values[s]; }
            if (keys[s] == empty) {
                keys[s] = key;
                values[s] = initial;
                inserted = true;
                return values[s];
            }
        }
    }
};

} // namespace lf
