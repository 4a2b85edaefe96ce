#include "recognition/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using recognition::bmp_row_stride;
using recognition::encode_bmp;

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::uint32_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// Every pixel its own colour, so that a flipped, shifted or channel-swapped
// picture shows.
std::vector<std::uint32_t> numbered_pixels(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(x) << 16 |
                       static_cast<std::uint32_t>(y) << 8 | 0x5Au);
  return pixels;
}

TEST(BmpFile, HeadersOfA198By98CaptureAt32Bits) {
  const std::vector<std::uint32_t> pixels = numbered_pixels(198, 98);
  const std::string bmp = encode_bmp(pixels, 198, 198, 98, 32);
  ASSERT_EQ(bmp.size(), 77670u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(u32_at(bmp, 2), 77670u);  // file size
  EXPECT_EQ(u32_at(bmp, 6), 0u);      // reserved
  EXPECT_EQ(u32_at(bmp, 10), 54u);    // pixel data offset
  EXPECT_EQ(u32_at(bmp, 14), 40u);    // info header size
  EXPECT_EQ(u32_at(bmp, 18), 198u);   // width
  EXPECT_EQ(u32_at(bmp, 22), 98u);    // height, positive: bottom-up
  EXPECT_EQ(u16_at(bmp, 26), 1u);     // planes
  EXPECT_EQ(u16_at(bmp, 28), 32u);    // bits per pixel
  EXPECT_EQ(bmp.substr(30, 24), std::string(24, '\0'));
  EXPECT_EQ(bmp_row_stride(198, 32), 792u);
}

TEST(BmpFile, RowsBottomUpInBlueGreenRedOrderPaddedToFourBytes) {
  struct Case {
    int bits_per_pixel;
    std::size_t stride;
  };
  // Width 3: 12 bytes at 32 bits; 9 bytes at 24 bits, filled up to 12.
  for (const Case c : {Case{32, 12}, Case{24, 12}}) {
    SCOPED_TRACE(c.bits_per_pixel);
    // A 3 x 2 area inside rows of 5 pixels, starting at (1,1).
    const std::vector<std::uint32_t> image = numbered_pixels(5, 3);
    const std::string bmp = encode_bmp(std::span(image).subspan(5 + 1), 5, 3, 2, c.bits_per_pixel);
    ASSERT_EQ(bmp.size(), 54 + 2 * c.stride);
    EXPECT_EQ(u32_at(bmp, 2), bmp.size());
    const std::size_t bytes_per_pixel = static_cast<std::size_t>(c.bits_per_pixel) / 8;
    for (std::size_t row = 0; row < 2; ++row) {
      const std::size_t image_y = 1 + (1 - row);  // bottom row first
      for (std::size_t x = 0; x < 3; ++x) {
        const std::size_t at = 54 + row * c.stride + x * bytes_per_pixel;
        EXPECT_EQ(static_cast<unsigned char>(bmp[at]), 0x5A);         // blue
        EXPECT_EQ(static_cast<unsigned char>(bmp[at + 1]), image_y);  // green
        EXPECT_EQ(static_cast<unsigned char>(bmp[at + 2]), 1 + x);    // red
        if (c.bits_per_pixel == 32) {
          EXPECT_EQ(bmp[at + 3], '\0');
        }
      }
      for (std::size_t pad = 3 * bytes_per_pixel; pad < c.stride; ++pad)
        EXPECT_EQ(bmp[54 + row * c.stride + pad], '\0');
    }
  }
}

TEST(BmpFile, StrideFillsEachRowToAMultipleOfFourBytes) {
  EXPECT_EQ(bmp_row_stride(1, 24), 4u);
  EXPECT_EQ(bmp_row_stride(4, 24), 12u);
  EXPECT_EQ(bmp_row_stride(5, 24), 16u);
  EXPECT_EQ(bmp_row_stride(1, 32), 4u);
  const std::vector<std::uint32_t> one = {0x00123456};
  EXPECT_EQ(encode_bmp(one, 1, 1, 1, 24).size(), 54u + 4u);
}

TEST(BmpFile, RefusesWhatItCannotLayOut) {
  const std::vector<std::uint32_t> pixels = numbered_pixels(4, 4);
  EXPECT_EQ(encode_bmp(pixels, 4, 0, 4, 32), "");
  EXPECT_EQ(encode_bmp(pixels, 4, 4, 0, 32), "");
  EXPECT_EQ(encode_bmp(pixels, 4, 4, 4, 8), "");  // would need a colour table
  EXPECT_EQ(encode_bmp(pixels, 4, 4, 4, 16), "");
  EXPECT_EQ(encode_bmp(pixels, 4, 4, 5, 32), "");  // more rows than given
  EXPECT_EQ(encode_bmp(pixels, 3, 4, 4, 32), "");  // rows narrower than the area
  EXPECT_EQ(encode_bmp(std::span(pixels).subspan(1), 4, 4, 4, 32), "");
  // The 32-bit size field cannot hold it (the pixels are never read).
  EXPECT_EQ(
      encode_bmp(std::span<const std::uint32_t>(pixels.data(), 0x7FFFFFFF), 1, 1, 0x7FFFFFFF, 32),
      "");
}

}  // namespace
