/*
 * Undoes, on plain byte spans, the filters a stored chunk went through: inflating, unshuffling,
 * checking the checksum and reversing byte order. The build picks libdeflate or zlib behind one
 * Inflater, and both variants sort failures into the same results. The Inflater carries its
 * decompressor from call to call in state_, while the free functions keep nothing between calls.
 * Output sizes come from the caller, so inflating also checks that the stream fills its span
 * exactly.
 */
#include "datasets/chunk_filters.h"

#include <algorithm>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#if LF_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace lf {

#if LF_HAVE_LIBDEFLATE

Inflater::Inflater() : state_(libdeflate_alloc_decompressor()) {
    if (!state_) throw std::bad_alloc();
}
Inflater::~Inflater() { libdeflate_free_decompressor(static_cast<libdeflate_decompressor*>(state_)); }

InflateResult Inflater::inflate(std::span<const std::byte> in, std::span<std::byte> out) {
    std::size_t got = 0, used = 0;
    // Because got is passed, libdeflate reports a stream that ends early as a success; with a null
    // pointer it would be an error. Hence the comparison with out.size() below.
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(static_cast<libdeflate_decompressor*>(state_), in.data(), in.size(),
                                      out.data(), out.size(), &used, &got);
    if (r == LIBDEFLATE_SUCCESS) return got == out.size() ? InflateResult::Ok : InflateResult::WrongSize;
    // The stream would give more bytes than the chunk holds.
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) return InflateResult::WrongSize;
    return InflateResult::Corrupt;
}

#else

Inflater::Inflater() {
    // The braces zero the struct: inflateInit reads the allocator and input fields, and null
    // allocators select zlib's own.
    auto* z = new z_stream{};
    if (inflateInit(z) != Z_OK) {
        // A throwing constructor never reaches the destructor, so z is released here.
        delete z;
        throw std::bad_alloc();
    }
    state_ = z;
}
Inflater::~Inflater() {
    auto* z = static_cast<z_stream*>(state_);
    inflateEnd(z);
    delete z;
}

InflateResult Inflater::inflate(std::span<const std::byte> in, std::span<std::byte> out) {
    auto* z = static_cast<z_stream*>(state_);
    // Reuses the allocated state and clears whatever the previous stream left, including one that
    // failed halfway.
    if (inflateReset(z) != Z_OK) return InflateResult::Corrupt;
    // zlib counts in uInt; a chunk never comes near 4 GiB, but a stored size
    // beyond it is refused rather than cut.
    if (in.size() > 0xFFFFFFFFu || out.size() > 0xFFFFFFFFu) return InflateResult::Corrupt;
    z->next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    z->avail_in = static_cast<uInt>(in.size());
    z->next_out = reinterpret_cast<Bytef*>(out.data());
    z->avail_out = static_cast<uInt>(out.size());
    // The whole input and output are offered in a single call, so any result but Z_STREAM_END
    // means the stream did not finish within them.
    const int r = ::inflate(z, Z_FINISH);
    if (r == Z_STREAM_END) return z->avail_out == 0 ? InflateResult::Ok : InflateResult::WrongSize;
    if (r == Z_BUF_ERROR && z->avail_out == 0) return InflateResult::WrongSize;   // more than the chunk holds
    return InflateResult::Corrupt;
}

#endif

void unshuffle(std::span<const std::byte> in, std::span<std::byte> out, std::size_t elementSize) {
    // Counts whole elements only: 10 bytes of size 4 give n = 2 and 2 bytes left over. A size of 0
    // must not reach the division.
    const std::size_t n = elementSize ? in.size() / elementSize : 0;
    // With one-byte elements or a single element, shuffled and plain order are the same, so a copy
    // is enough.
    if (elementSize <= 1 || n <= 1) {
        if (!in.empty()) std::memcpy(out.data(), in.data(), in.size());
        return;
    }
    const std::byte* src = in.data();
    std::byte* dst = out.data();
    if (elementSize == 2) {
        const std::byte* lo = src;
        const std::byte* hi = src + n;
        std::size_t i = 0;
#ifdef __SSE2__
        // 16 elements at a time: the low bytes interleaved with the high ones.
        for (; i + 16 <= n; i += 16) {
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + i));
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(l, h));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(l, h));
        }
#endif
        // Finishes what the vector loop leaves (with n = 35, elements 32 to 34), or does all
        // elements without SSE2.
        for (; i < n; ++i) {
            dst[2 * i] = lo[i];
            dst[2 * i + 1] = hi[i];
        }
    } else {
        // Byte plane b holds byte b of every element; rows of 64 elements at
        // a time keep the planes' reads sequential.
        constexpr std::size_t block = 64;
        for (std::size_t i0 = 0; i0 < n; i0 += block) {
            const std::size_t i1 = std::min(n, i0 + block);
            for (std::size_t b = 0; b < elementSize; ++b) {
                const std::byte* plane = src + b * n;
                // With n = 100 and elementSize = 4, byte 1 of element 2 moves from src[102] to
                // dst[9].
                for (std::size_t i = i0; i < i1; ++i) dst[i * elementSize + b] = plane[i];
            }
        }
    }
    const std::size_t done = n * elementSize;
    if (in.size() > done) std::memcpy(dst + done, src + done, in.size() - done);
}

std::uint32_t fletcher32(std::span<const std::byte> data) {
    // Sums of 16-bit words, folded (end-around carry) every 360 words so that
    // neither 32-bit sum can overflow, and twice at the end.
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t words = data.size() / 2;
    std::uint32_t sum1 = 0, sum2 = 0;
    while (words) {
        // 360 words of 0xffff add 65535 * 360 * 361 / 2 = 4258464300 to sum2, just under the
        // 32-bit limit of 4294967295, so the run must not be lengthened.
        std::size_t run = std::min<std::size_t>(words, 360);
        words -= run;
        for (; run; --run, p += 2) {
            sum1 += static_cast<std::uint32_t>(p[0]) << 8 | p[1];
            sum2 += sum1;
        }
        // 65536 leaves remainder 1 modulo 65535, so adding the high half to the low keeps the
        // remainder: 0x1fffe becomes 0xffff.
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    if (data.size() % 2) {
        sum1 += static_cast<std::uint32_t>(*p) << 8;
        sum2 += sum1;
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    // An earlier fold can still leave a 17th bit, which would spill into the other half when the
    // two are packed.
    sum1 = (sum1 & 0xffff) + (sum1 >> 16);
    sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    return sum2 << 16 | sum1;
}

bool fletcher32Matches(std::span<const std::byte> stored) {
    if (stored.size() < 4) return false;
    const std::size_t n = stored.size() - 4;
    const auto* c = reinterpret_cast<const unsigned char*>(stored.data() + n);
    const std::uint32_t kept = static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                               static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;
    const std::uint32_t sum = fletcher32(stored.first(n));
    // Swaps the bytes within each half: 0x11223344 becomes 0x22114433.
    const std::uint32_t swapped = (sum & 0x00ff00ffu) << 8 | (sum >> 8 & 0x00ff00ffu);
    return kept == sum || kept == swapped;
}

void swapBytes(std::span<std::byte> data, std::size_t elementSize) {
    if (elementSize <= 1) return;
    // An incomplete element at the end stays as it is: of 10 bytes with size 4, the last 2 are
    // untouched.
    for (std::size_t i = 0; i + elementSize <= data.size(); i += elementSize)
        std::reverse(data.begin() + static_cast<std::ptrdiff_t>(i),
                     data.begin() + static_cast<std::ptrdiff_t>(i + elementSize));
}

} // namespace lf
