#include "platform/qt/picture_integrity.h"

#include <cstdint>
#include <cstdlib>

#include "platform/imaging.h"

namespace platform {
namespace {

std::uint32_t read_le(std::string_view bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = length; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::int32_t read_le_signed(std::string_view bytes, std::size_t at) {
  return static_cast<std::int32_t>(read_le(bytes, at, 4));
}

// Steps over a chain of GIF data sub-blocks (a length byte, then that many
// bytes) up to the empty block that ends it. The position after it, or 0 when
// the chain runs past the end of the file.
std::size_t skip_sub_blocks(std::string_view bytes, std::size_t at) {
  while (at < bytes.size()) {
    const auto length = static_cast<unsigned char>(bytes[at]);
    at += 1 + length;
    if (length == 0) return at;
  }
  return 0;
}

std::size_t color_table_bytes(unsigned char flags) {
  if ((flags & 0x80) == 0) return 0;
  return 3 * (std::size_t{2} << (flags & 0x07));
}

}  // namespace

// Entropy-coded data never holds 0xFF followed by a marker code other than a
// restart (a 0xFF data byte is stuffed with 0x00), so the last start-of-scan
// marker opens the final scan and a complete file has its end-of-image marker
// after it.
bool jpeg_is_complete(std::string_view bytes) {
  const auto last_scan = bytes.rfind(std::string_view("\xFF\xDA", 2));
  if (last_scan == std::string_view::npos) return false;
  return bytes.find(std::string_view("\xFF\xD9", 2), last_scan + 2) != std::string_view::npos;
}

bool bmp_is_complete(std::string_view bytes) {
  constexpr std::size_t file_header = 14;
  if (bytes.size() < file_header + 4) return false;
  const std::uint32_t pixel_offset = read_le(bytes, 10, 4);
  const std::uint32_t info_size = read_le(bytes, 14, 4);
  if (bytes.size() < file_header + info_size || info_size < 12) return false;

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  if (info_size == 12) {  // OS/2 core header: 16-bit sizes, never compressed
    width = read_le(bytes, 18, 2);
    height = read_le(bytes, 20, 2);
    bit_count = read_le(bytes, 24, 2);
  } else {
    if (info_size < 24) return false;
    width = read_le_signed(bytes, 18);
    height = std::abs(std::int64_t{read_le_signed(bytes, 22)});  // negative: top-down rows
    bit_count = read_le(bytes, 28, 2);
    compression = read_le(bytes, 30, 4);
    image_size = read_le(bytes, 34, 4);
  }
  // Keeps the arithmetic below far from overflow; such pictures are refused anyway.
  if (width <= 0 || height <= 0 || width > MAX_PICTURE_PIXELS || height > MAX_PICTURE_PIXELS) {
    return false;
  }

  constexpr std::uint32_t uncompressed = 0;
  constexpr std::uint32_t bit_fields = 3;
  constexpr std::uint32_t alpha_bit_fields = 6;
  std::int64_t pixel_bytes = image_size;
  if (compression == uncompressed || compression == bit_fields || compression == alpha_bit_fields) {
    const std::int64_t row_bytes = (width * bit_count + 31) / 32 * 4;
    pixel_bytes = row_bytes * height;
  }
  return std::int64_t{pixel_offset} + pixel_bytes <= static_cast<std::int64_t>(bytes.size());
}

bool gif_is_complete(std::string_view bytes) {
  constexpr std::size_t header = 6;
  constexpr std::size_t screen_descriptor = 7;
  constexpr std::size_t image_descriptor = 10;
  if (bytes.size() < header + screen_descriptor) return false;
  std::size_t at =
      header + screen_descriptor + color_table_bytes(static_cast<unsigned char>(bytes[header + 4]));
  while (at != 0 && at < bytes.size()) {
    const auto introducer = static_cast<unsigned char>(bytes[at]);
    if (introducer == 0x21) {  // extension: label, then sub-blocks
      at = skip_sub_blocks(bytes, at + 2);
    } else if (introducer == 0x2C) {  // image: descriptor, colour table, code size, data
      if (at + image_descriptor >= bytes.size()) return false;
      at += image_descriptor +
            color_table_bytes(static_cast<unsigned char>(bytes[at + image_descriptor - 1]));
      return skip_sub_blocks(bytes, at + 1) != 0;
    } else {  // the trailer before any image, or garbage
      return false;
    }
  }
  return false;
}

}  // namespace platform
