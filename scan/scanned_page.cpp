#include "scan/scanned_page.h"

#include <cstdint>
#include <cstring>

namespace scan {
namespace {

// One sample as 0..255. Line art: a set bit is black. 16-bit samples arrive
// in the machine's byte order.
int sample_at(const platform::ScannedPage& page, const unsigned char* row, int index) {
  switch (page.depth) {
    case 1:
      return (row[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;
    case 8:
      return row[index];
    default: {
      std::uint16_t value = 0;
      std::memcpy(&value, row + 2 * index, 2);
      return value >> 8;
    }
  }
}

bool well_formed(const platform::ScannedPage& page) {
  if (page.width <= 0 || page.height <= 0) return false;
  if (page.depth != 1 && page.depth != 8 && page.depth != 16) return false;
  if (page.channels != 1 && page.channels != 3) return false;
  const std::int64_t row_bits = std::int64_t{page.width} * page.channels * page.depth;
  if (std::int64_t{page.bytes_per_line} * 8 < row_bits) return false;
  return static_cast<std::int64_t>(page.samples.size()) >=
         std::int64_t{page.bytes_per_line} * page.height;
}

// The JPEG quality of the page handed on: recognition encodes it once more
// at its own quality, and a high one here keeps that second step from
// adding visible loss to thin strokes.
constexpr int PAGE_JPEG_QUALITY = 92;

// What a form field of the service may hold comfortably: the cloud takes an
// image of up to 4 MB after Base64, which adds a third.
constexpr std::size_t MAX_PAGE_JPEG_BYTES = 3 * 1024 * 1024;

}  // namespace

int page_reduction(int width, int height, int max_side) {
  if (max_side <= 0) return 1;
  const int longer = width > height ? width : height;
  return longer <= max_side ? 1 : (longer + max_side - 1) / max_side;
}

std::optional<platform::Picture> page_picture(const platform::ScannedPage& page, int reduction) {
  if (!well_formed(page) || reduction < 1) return std::nullopt;
  platform::Picture picture;
  picture.width = page.width / reduction;
  picture.height = page.height / reduction;
  if (picture.width == 0 || picture.height == 0) return std::nullopt;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  const auto* samples = reinterpret_cast<const unsigned char*>(page.samples.data());
  const int area = reduction * reduction;
  std::vector<int> sums(static_cast<std::size_t>(picture.width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int dy = 0; dy < reduction; ++dy) {
      const unsigned char* row =
          samples + static_cast<std::size_t>(y * reduction + dy) * page.bytes_per_line;
      for (int x = 0; x < picture.width * reduction; ++x) {
        int* sum = &sums[static_cast<std::size_t>(x / reduction) * 3];
        if (page.channels == 1) {
          const int grey = sample_at(page, row, x);
          sum[0] += grey;
          sum[1] += grey;
          sum[2] += grey;
        } else {
          for (int c = 0; c < 3; ++c) sum[c] += sample_at(page, row, x * 3 + c);
        }
      }
    }
    std::uint32_t* out = &picture.pixels[static_cast<std::size_t>(y) * picture.width];
    for (int x = 0; x < picture.width; ++x) {
      const int* sum = &sums[static_cast<std::size_t>(x) * 3];
      const auto channel = [&](int c) {
        return static_cast<std::uint32_t>((sum[c] + area / 2) / area);
      };
      out[x] = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
    }
  }
  return picture;
}

std::optional<std::string> page_jpeg(const platform::ScannedPage& page) {
  platform::ImageEncoding encoding;
  encoding.format = platform::ImageFormat::jpeg;
  encoding.jpeg_quality = PAGE_JPEG_QUALITY;
  // A busy colour page at full size may still be too large a request:
  // reduce further until it fits.
  for (int reduction = page_reduction(page.width, page.height);; ++reduction) {
    const auto picture = page_picture(page, reduction);
    if (!picture) return std::nullopt;
    auto jpeg = platform::encode_picture(*picture, encoding);
    if (!jpeg) return std::nullopt;
    if (jpeg->size() <= MAX_PAGE_JPEG_BYTES) return jpeg;
  }
}

}  // namespace scan
