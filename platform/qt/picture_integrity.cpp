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

// Where the entropy-coded data that starts at `at` ends: the next 0xFF that
// opens a marker. Inside the data a 0xFF byte is stuffed with 0x00, and
// restart markers (0xD0 to 0xD7) belong to the data. The file's size when no
// marker follows.
std::size_t end_of_scan_data(std::string_view bytes, std::size_t at) {
  while ((at = bytes.find('\xFF', at)) != std::string_view::npos && at + 1 < bytes.size()) {
    const auto next = static_cast<unsigned char>(bytes[at + 1]);
    if (next != 0x00 && (next < 0xD0 || next > 0xD7)) return at;
    at += 2;
  }
  return bytes.size();
}

}  // namespace

// Walks the file from its start-of-image marker: marker segments by their
// lengths, the entropy-coded data after each start-of-scan to the next
// marker, until the end-of-image marker. Searching the bytes for markers
// instead would be fooled by data after the end of the image (cameras and
// editors append thumbnails and other files there) and by marker-like bytes
// inside segments.
bool jpeg_is_complete(std::string_view bytes) {
  const auto byte = [bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  if (bytes.size() < 2 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  std::size_t at = 2;
  bool scanned = false;
  while (at < bytes.size() && byte(at) == 0xFF) {
    while (at + 1 < bytes.size() && byte(at + 1) == 0xFF) ++at;  // fill bytes
    if (at + 1 >= bytes.size()) return false;
    const unsigned marker = byte(at + 1);
    at += 2;
    if (marker == 0xD9) return scanned;  // end of image: what follows is not ours to read
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0x00 || marker == 0xD8) return false;
    if (at + 2 > bytes.size()) return false;
    const std::size_t length = std::size_t{byte(at)} << 8 | byte(at + 1);
    if (length < 2 || length > bytes.size() - at) return false;
    at += length;
    if (marker == 0xDA) {  // start of scan: its header, then the scan's data
      scanned = true;
      at = end_of_scan_data(bytes, at);
    }
  }
  return false;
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
  // Pictures beyond the pixel limit, or with more bits to a pixel than any
  // BMP has (64), are refused before any arithmetic on their sizes: width,
  // height and bits are then small enough that the products below stay far
  // inside 64 bits, whatever the header claims.
  constexpr std::uint32_t MAX_BITS_PER_PIXEL = 64;
  if (width <= 0 || height <= 0 || width > MAX_PICTURE_PIXELS / height ||
      bit_count > MAX_BITS_PER_PIXEL) {
    return false;
  }

  constexpr std::uint32_t uncompressed = 0;
  constexpr std::uint32_t bit_fields = 3;
  constexpr std::uint32_t alpha_bit_fields = 6;
  std::uint64_t pixel_bytes = image_size;
  if (compression == uncompressed || compression == bit_fields || compression == alpha_bit_fields) {
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * bit_count + 31) / 32 * 4;
    pixel_bytes = row_bytes * static_cast<std::uint64_t>(height);
  }
  return std::uint64_t{pixel_offset} + pixel_bytes <= bytes.size();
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
