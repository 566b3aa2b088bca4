#pragma once
// The inverse of the HDF5 filters a chunk decoder undoes itself: deflate
// (zlib streams), shuffle and the Fletcher-32 checksum. Pure byte work: no
// HDF5 call, no floating-point operation, safe on any thread.
#include <cstddef>
#include <cstdint>
#include <span>

namespace lf {

enum class InflateResult { Ok, Corrupt, WrongSize };

// Inflates zlib streams; one per thread (it keeps the decompressor's state).
class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    // Inflates the zlib stream in, which must give exactly out.size() bytes.
    // Bytes after the end of the stream are ignored, as the library does.
    InflateResult inflate(std::span<const std::byte> in, std::span<std::byte> out);
private:
    void* state_ = nullptr;
};

// Undoes the shuffle filter: in holds the first byte of every element, then
// the second byte of every element, and so on, for in.size() / elementSize
// elements; the bytes left over after them are copied as they are.
// out.size() == in.size().
void unshuffle(std::span<const std::byte> in, std::span<std::byte> out, std::size_t elementSize);

// The library's Fletcher-32 checksum: the 16-bit words of data (big-end
// byte first, an odd last byte as the high byte of a word) summed modulo
// 65535 into sum1, and the running sums of sum1 into sum2; sum2 << 16 | sum1.
std::uint32_t fletcher32(std::span<const std::byte> data);

// Whether the last four bytes of stored (little-endian) are the checksum of
// the bytes before them. Files of early library versions stored the checksum
// with the two bytes of each 16-bit half swapped; that is accepted too, as the
// library does.
bool fletcher32Matches(std::span<const std::byte> stored);

// Reverses the bytes of every element of data in place.
void swapBytes(std::span<std::byte> data, std::size_t elementSize);

} // namespace lf
