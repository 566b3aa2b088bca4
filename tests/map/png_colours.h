#pragma once
// Reads a PNG (the kind gmt writes through ghostscript) into 8-bit RGB pixels
// through libpng, so that tests can look at what a map shows. Alpha is dropped
// as it is and no gamma is applied: the pixels are the bytes the file holds.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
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
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> bytes;
    std::vector<png_bytep> rows;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
        std::fclose(f);
        throw std::runtime_error(path + " is not a PNG libpng can read");
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    bytes.resize(stride * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = bytes.data() + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);

    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.reserve(std::size_t{width} * height);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const png_byte* px = bytes.data() + y * stride + x * 3;
            p.pixels.push_back({px[0], px[1], px[2]});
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
