#include "recognition/bmp_file.h"

#include <limits>

namespace recognition {
namespace {

void put_u16(std::string& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::size_t at, std::uint32_t value) {
  put_u16(out, at, value & 0xFFFF);
  put_u16(out, at + 2, value >> 16);
}

void write_headers(std::string& out, int width, int height, int bits_per_pixel) {
  // File header.
  out[0] = 'B';
  out[1] = 'M';
  put_u32(out, 2, static_cast<std::uint32_t>(out.size()));
  put_u32(out, 6, 0);
  put_u32(out, 10, BMP_HEADERS_BYTES);
  // Info header; compression, image size, resolutions and colour counts stay
  // 0 (uncompressed RGB). A positive height means rows are stored bottom-up.
  put_u32(out, 14, 40);
  put_u32(out, 18, static_cast<std::uint32_t>(width));
  put_u32(out, 22, static_cast<std::uint32_t>(height));
  put_u16(out, 26, 1);
  put_u16(out, 28, static_cast<std::uint32_t>(bits_per_pixel));
}

}  // namespace

std::size_t bmp_row_stride(int width, int bits_per_pixel) {
  const auto bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits_per_pixel);
  return ((bits + 31) >> 5) << 2;
}

std::string encode_bmp(std::span<const std::uint32_t> pixels, int pixels_per_row, int width,
                       int height, int bits_per_pixel) {
  if (width < 1 || height < 1 || pixels_per_row < width) return {};
  if (bits_per_pixel != 24 && bits_per_pixel != 32) return {};
  const auto rows = static_cast<std::size_t>(height);
  const auto row_length = static_cast<std::size_t>(pixels_per_row);
  if ((rows - 1) * row_length + static_cast<std::size_t>(width) > pixels.size()) return {};
  const std::size_t stride = bmp_row_stride(width, bits_per_pixel);
  if (stride > (std::numeric_limits<std::uint32_t>::max() - BMP_HEADERS_BYTES) / rows) return {};

  std::string out(BMP_HEADERS_BYTES + stride * rows, '\0');
  write_headers(out, width, height, bits_per_pixel);
  const std::size_t bytes_per_pixel = static_cast<std::size_t>(bits_per_pixel) / 8;
  for (std::size_t row = 0; row < rows; ++row) {
    // Bottom row first.
    const std::uint32_t* source = pixels.data() + (rows - 1 - row) * row_length;
    std::size_t at = BMP_HEADERS_BYTES + row * stride;
    for (int x = 0; x < width; ++x, at += bytes_per_pixel) {
      const std::uint32_t pixel = source[x];
      out[at] = static_cast<char>(pixel & 0xFF);              // blue
      out[at + 1] = static_cast<char>((pixel >> 8) & 0xFF);   // green
      out[at + 2] = static_cast<char>((pixel >> 16) & 0xFF);  // red
    }
  }
  return out;
}

}  // namespace recognition
