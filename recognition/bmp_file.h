#pragma once

// The uncompressed BMP file that a screen capture becomes: a 14-byte file
// header, a 40-byte info header, no colour table, then the pixel rows bottom
// row first, each row filled up to a multiple of 4 bytes. All integers are
// little-endian.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace recognition {

inline constexpr std::size_t BMP_HEADERS_BYTES = 54;

// Bytes of one pixel row: ((width x bits per pixel + 31) >> 5) << 2.
std::size_t bmp_row_stride(int width, int bits_per_pixel);

// A BMP of `width` x `height` pixels taken from `pixels` (0xAARRGGBB words),
// whose first word is the area's top-left pixel and whose rows lie
// `pixels_per_row` words apart. Stored at `bits_per_pixel` 24 or 32 (blue,
// green, red, and a zero byte at 32).
//
// Empty bytes when the area is empty, the depth is neither 24 nor 32 (fewer
// bits would need a colour table this layout does not carry), `pixels` is too
// short for the area, or the file would not fit its 32-bit size field.
std::string encode_bmp(std::span<const std::uint32_t> pixels, int pixels_per_row, int width,
                       int height, int bits_per_pixel);

}  // namespace recognition
