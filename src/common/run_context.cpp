#include "common/run_context.h"

#include <cstdint>
#include <cstring>

#include "common/quoted_text.h"
#include "sys/float_bits.h"

namespace lf {

RunContext runContext;

namespace {

// The files of the units connected so far, in static storage.
struct UnitFile {
    int unit = 0;
    char path[1024] = {};
};
UnitFile unitFiles[16];

const char* fileOf(int unit) noexcept {
    for (const UnitFile& f : unitFiles)
        if (f.unit == unit) return f.path;
    return nullptr;
}

// Text into a buffer that is never overrun; every piece below is async-signal-safe.
struct Out {
    char* p;
    std::size_t size, n = 0;
    void put(char c) noexcept {
        if (n < size) p[n++] = c;
    }
    void text(const char* s) noexcept {
        while (*s) put(*s++);
    }
    void integer(std::int64_t v) noexcept {
        std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        if (v < 0) put('-');
        digits(u, 1);
    }
    // At least `width` digits, leading zeros included.
    void digits(std::uint64_t u, int width) noexcept {
        char d[24];
        int k = 0;
        do {
            d[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u > 0 || k < width);
        while (k > 0) put(d[--k]);
    }
    // Four decimals, as the log table shows positions; beyond 1e15 in size an
    // exponent form with four decimals. Only multiplications and divisions that
    // cannot overflow, and the tests on the bits, are used.
    void fixed4(double v) noexcept {
        const bool negative = sys::signBit(v);
        if (!sys::isFinite(v)) {
            text(sys::isNaN(v) ? "NaN" : negative ? "-Infinity" : "Infinity");
            return;
        }
        double a = negative ? -v : v;
        int exponent = 0;
        if (a >= 1e15) {
            while (a >= 10.0) {
                a /= 10.0;
                ++exponent;
            }
        }
        std::uint64_t scaled = static_cast<std::uint64_t>(a * 10000.0 + 0.5);
        if (exponent > 0 && scaled >= 100000) {   // 9.99995 rounds to 10.0000
            scaled /= 10;
            ++exponent;
        }
        if (negative && scaled != 0) put('-');
        digits(scaled / 10000, 1);
        put('.');
        digits(scaled % 10000, 4);
        if (exponent > 0) {
            text("E+");
            digits(static_cast<std::uint64_t>(exponent), 2);
        }
    }
    void unitAndFile(int unit) noexcept {
        text("unit ");
        integer(unit);
        if (const char* f = fileOf(unit)) {
            // Quoted as every message quotes a name; room is kept for the closing quote.
            text(" (file \"");
            const std::size_t room = size - n > 2 ? size - n - 2 : 0;
            n += escapeInto(f, p + n, room);
            text("\")");
        }
    }
};

} // namespace

void mirrorStep(const char* doing, int unit) noexcept {
    runContext.doing = nullptr;   // never a text with another step's unit or node
    std::atomic_signal_fence(std::memory_order_seq_cst);
    runContext.unit = unit;
    runContext.atNode = false;
    runContext.doing = doing;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void noteUnitFile(int unit, const char* path) noexcept {
    UnitFile* slot = nullptr;
    for (UnitFile& f : unitFiles) {
        if (f.unit == unit) {
            slot = &f;
            break;
        }
        if (slot == nullptr && f.unit == 0) slot = &f;
    }
    if (slot == nullptr) return;   // more units than the program has
    slot->path[0] = '\0';
    slot->unit = unit;
    std::size_t n = std::strlen(path);
    if (n >= sizeof slot->path) n = sizeof slot->path - 1;
    std::memcpy(slot->path, path, n);
    slot->path[n] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::size_t describeRunContext(char* buf, std::size_t size) noexcept {
    Out o{buf, size};
    const RunContext& c = runContext;
    if (c.doing == nullptr) return 0;
    o.text(c.doing);
    if (c.atNode) {
        o.text(" node ");
        o.integer(c.node);
        o.text(" at longitude ");
        o.fixed4(c.lon);
        o.text(", latitude ");
        o.fixed4(c.lat);
    } else if (c.unit != 0) {
        o.put(' ');
        o.unitAndFile(c.unit);
    }
    return o.n;
}

} // namespace lf
