/*
 * Decodes a whole PNG in memory and counts its colours. readPng walks the chunks, joins the
 * compressed data, inflates it in one go and then reverses the row filters from top to bottom,
 * since a row can depend on the one above. Alpha is read past but dropped, so the two counting
 * functions compare red, green and blue only. Anything malformed that it detects is thrown as a
 * runtime_error carrying the path.
 */
#pragma once
// Reads an 8-bit RGB or RGBA PNG (the kind gmt writes through ghostscript) into
// pixels, so that tests can look at what a map shows.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lf::test {

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;   // row by row from the top
};

inline Picture readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The least size is the 8-byte signature plus a complete IHDR chunk: 4 length, 4 type, 13 data
    // and 4 checksum bytes make 33.
    if (d.size() < 33 || std::string(d.begin(), d.begin() + 8) != "\x89PNG\r\n\x1a\n")
        throw std::runtime_error(path + " is not a PNG");
    const auto be32 = [&](std::size_t i) {
        return (std::uint32_t{d[i]} << 24) | (std::uint32_t{d[i + 1]} << 16) | (std::uint32_t{d[i + 2]} << 8) | d[i + 3];
    };
    Picture p;
    int channels = 0;
    std::vector<std::uint8_t> packed;
    for (std::size_t i = 8; i + 8 <= d.size();) {
        const std::uint32_t n = be32(i);
        const std::string type(d.begin() + static_cast<long>(i) + 4, d.begin() + static_cast<long>(i) + 8);
        const std::size_t body = i + 8;
        if (body + n > d.size()) throw std::runtime_error(path + ": chunk past the end");
        if (type == "IHDR") {
            p.width = be32(body);
            p.height = be32(body + 4);
            if (d[body + 8] != 8 || d[body + 12] != 0) throw std::runtime_error(path + ": not 8-bit, or interlaced");
            // Colour type 2 is RGB and 6 is RGBA; 0 marks the kinds refused below.
            channels = d[body + 9] == 2 ? 3 : d[body + 9] == 6 ? 4 : 0;
            if (channels == 0) throw std::runtime_error(path + ": not RGB or RGBA");
        } else if (type == "IDAT") {
            // The IDAT chunks are slices of a single zlib stream, so they must be joined in file
            // order before inflating.
            packed.insert(packed.end(), d.begin() + static_cast<long>(body), d.begin() + static_cast<long>(body + n));
        }
        // Skips the body and its 4-byte checksum, which is not verified. From IHDR at 8 with n =
        // 13, the next chunk is at 16 + 13 + 4 = 33.
        i = body + n + 4;
    }
    const std::size_t stride = std::size_t{p.width} * static_cast<std::size_t>(channels);
    // One filter byte precedes the pixels of a row, hence stride + 1.
    std::vector<std::uint8_t> raw((stride + 1) * p.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // rawSize goes in as the capacity and comes back as the bytes produced, so a stream that is
    // too short is caught by the comparison after it.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        throw std::runtime_error(path + ": image data do not inflate to the picture's size");
    // Undo the filter of each row (none, sub, up, average, Paeth).
    std::vector<std::uint8_t> prev(stride, 0), row(stride);
    const auto bpp = static_cast<std::size_t>(channels);
    p.pixels.reserve(std::size_t{p.width} * p.height);
    for (unsigned y = 0; y < p.height; ++y) {
        const std::uint8_t* s = &raw[y * (stride + 1)];
        const int filter = s[0];
        for (std::size_t x = 0; x < stride; ++x) {
            // Left, above and above-left are already decoded bytes one whole pixel away, and count
            // as 0 outside the picture.
            const int a = x >= bpp ? row[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
            int v = s[x + 1];
            switch (filter) {
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: {
                // Distances of a + b - c from a, b and c. With a = 10, b = 20, c = 12 they are 8,
                // 2 and 6, so b is added; ties prefer a, then b.
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            // Filter sums wrap modulo 256: 300 becomes 44.
            row[x] = static_cast<std::uint8_t>(v & 0xff);
        }
        for (unsigned x = 0; x < p.width; ++x) {
            const std::size_t k = x * bpp;
            p.pixels.push_back({row[k], row[k + 1], row[k + 2]});
        }
        prev.swap(row);
    }
    return p;
}

// The colours that cover at least minPixels pixels each: the areas a map
// fills, not the blends at the edges of its lines and letters.
inline std::size_t areaColours(const Picture& p, std::size_t minPixels) {
    std::map<std::array<std::uint8_t, 3>, std::size_t> count;
    for (const auto& px : p.pixels) ++count[px];
    std::size_t n = 0;
    for (const auto& [colour, k] : count)
        if (k >= minPixels) ++n;
    return n;
}

inline std::size_t pixelsOf(const Picture& p, std::array<std::uint8_t, 3> colour) {
    std::size_t n = 0;
    for (const auto& px : p.pixels) n += px == colour;
    return n;
}

} // namespace lf::test
