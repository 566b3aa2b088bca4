/*
 * Walks the header of a netCDF-3 or CDF-5 file field by field and works out where the values of
 * each variable end. The overload that takes a path reads a growing prefix of the file and parses
 * it afresh until the header fits; the other parses the bytes it is given. Both go through
 * ClassicHeader, whose position moves with each read, so its calls must follow the order of the
 * fields in the file. Sizes are combined with saturating arithmetic, so that an overflow cannot
 * come out as a small, believable number.
 */
#include "datasets/classic_header.h"

#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace lf::netcdf {

namespace {

// Stands for any result beyond 64 bits; it is also the all-ones record count of a streamed CDF-5
// file.
constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();

// A saturated product stays saturated under further factors, except that a factor of 0 (a type
// without a known size) gives 0.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t p = 0;
    return __builtin_mul_overflow(a, b, &p) ? huge : p;
}
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    std::uint64_t s = 0;
    return __builtin_add_overflow(a, b, &s) ? huge : s;
}

// A classic header read from its start: big-endian numbers, names and values
// padded to four bytes. Reading past the bytes at hand throws OutOfBytes.
struct OutOfBytes {};
// Keeps only a reference to the bytes, which must outlive it. cdf5 sets the width of every count:
// eight bytes instead of four.
struct ClassicHeader {
    const std::vector<unsigned char>& h;
    bool cdf5;
    std::size_t at = 4;   // past the magic number

    void need(std::size_t k) const {
        // The first test keeps the subtraction from wrapping when the file is shorter than the
        // magic number.
        if (h.size() < at || h.size() - at < k) throw OutOfBytes{};
    }
    std::uint64_t u32() {
        need(4);
        const std::uint64_t v = (std::uint64_t{h[at]} << 24) | (std::uint64_t{h[at + 1]} << 16) |
                                (std::uint64_t{h[at + 2]} << 8) | h[at + 3];
        at += 4;
        return v;
    }
    std::uint64_t u64() {
        const std::uint64_t hi = u32();
        return (hi << 32) | u32();
    }
    std::uint64_t count() { return cdf5 ? u64() : u32(); }
    void skip(std::uint64_t k) {
        const std::uint64_t padded = plus(k, 3) / 4 * 4;
        // The subtraction cannot wrap, because the caller has just read a count or type and at
        // therefore lies within the bytes. A length of 5 moves on by 8.
        if (padded > h.size() - at) throw OutOfBytes{};
        at += static_cast<std::size_t>(padded);
    }
    // An unknown type gives 0: an attribute of that type cannot be stepped over and ends the
    // parse, while a variable of that type only gets an unknown end.
    static std::uint64_t typeSize(std::uint64_t t) {
        switch (t) {
        case 1: case 2: case 7: return 1;    // byte, char, ubyte
        case 3: case 8: return 2;            // short, ushort
        case 4: case 5: case 9: return 4;    // int, float, uint
        case 6: case 10: case 11: return 8;  // double, int64, uint64
        default: return 0;
        }
    }
    void skipAttributes() {
        u32();   // the tag, or 0 when absent
        // An absent list still carries a count, which is 0, so the loop is passed over.
        for (std::uint64_t n = count(); n > 0; --n) {
            skip(count());                  // name
            const std::uint64_t size = typeSize(u32());
            if (size == 0) throw OutOfBytes{};
            skip(times(count(), size));     // values
        }
    }

    struct Variable {
        bool record = false;
        std::uint64_t slab = 0;    // bytes of its values (of one record, on the record dimension)
        std::uint64_t begin = 0;
    };

    // The ends are computed only after the last variable is read, since the record size depends on
    // all the record variables.
    std::vector<std::uint64_t> dataEnds(bool offset64) {
        const std::uint64_t numrecs = count();
        const bool streaming = numrecs == (cdf5 ? huge : 0xffffffffull);
        u32();
        std::vector<std::uint64_t> dims;
        for (std::uint64_t n = count(); n > 0; --n) {
            skip(count());
            // A length of 0 marks the record dimension.
            dims.push_back(count());
        }
        skipAttributes();
        u32();
        const std::uint64_t nVars = count();
        std::vector<Variable> vars;
        for (std::uint64_t v = 0; v < nVars; ++v) {
            skip(count());
            Variable x;
            std::uint64_t values = 1;
            for (std::uint64_t n = count(); n > 0; --n) {
                const std::uint64_t d = count();
                if (d >= dims.size()) throw OutOfBytes{};
                x.record |= dims[d] == 0;
                // The record dimension counts as 1, so the slab covers one record: lengths 0, 3
                // and 5 of a 2-byte type give 15 values and 30 bytes.
                values = times(values, dims[d] == 0 ? 1 : dims[d]);
            }
            skipAttributes();
            x.slab = times(values, typeSize(u32()));
            count();   // vsize, which wraps for large variables: computed instead
            x.begin = cdf5 || offset64 ? u64() : u32();
            vars.push_back(x);
        }
        // A record holds each record variable's slab, padded to four bytes
        // unless there is only one record variable.
        std::uint64_t recsize = 0, recordVars = 0;
        for (const Variable& x : vars) recordVars += x.record;
        // Slabs of 30 and 8 bytes make a record of 32 + 8 = 40 bytes; a lone slab of 30 makes one
        // of 30.
        for (const Variable& x : vars)
            if (x.record) recsize = plus(recsize, recordVars == 1 ? x.slab : plus(x.slab, 3) / 4 * 4);
        std::vector<std::uint64_t> ends;
        // One entry is pushed per variable, known or not, so that the index stays the variable's
        // id. With begin 100, three records of 40 bytes and a slab of 30, the end is 100 + 80 + 30
        // = 210; the last slab's padding is not counted.
        for (const Variable& x : vars) {
            if (x.slab == 0 || (x.record && (streaming || numrecs == 0)))
                ends.push_back(0);
            else if (x.record)
                ends.push_back(plus(plus(x.begin, times(numrecs - 1, recsize)), x.slab));
            else
                ends.push_back(plus(x.begin, x.slab));
        }
        return ends;
    }
};

} // namespace

std::vector<std::uint64_t> classicDataEnds(const std::vector<unsigned char>& header, bool cdf5, bool offset64) {
    return ClassicHeader{header, cdf5}.dataEnds(offset64);
}

std::vector<std::uint64_t> classicDataEnds(const std::string& path, bool cdf5, bool offset64) {
    std::vector<unsigned char> h;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<std::uint64_t> ends;
    // Starts at 64 KiB and grows fourfold; each try reads again from offset 0.
    for (std::size_t want = std::size_t{1} << 16;; want *= 4) {
        h.resize(want);
        const ssize_t k = ::pread(fd, h.data(), want, 0);
        h.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
        try {
            ends = ClassicHeader{h, cdf5}.dataEnds(offset64);
            break;
        } catch (const OutOfBytes&) {
            // A read shorter than asked for means that more bytes will not help, and a failed
            // read, which leaves h empty, stops here too. The size limit makes 1 GiB the last try.
            // ends is still empty then.
            if (h.size() < want || want > (std::size_t{1} << 28)) break;   // the whole header was there
        }
    }
    ::close(fd);
    return ends;
}

} // namespace lf::netcdf
