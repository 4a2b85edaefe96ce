#include "scan/scanned_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using platform::ScannedPage;

ScannedPage page_of(int width, int height, int depth, int channels, int bytes_per_line,
                    std::string samples) {
  return {width, height, depth, channels, bytes_per_line, std::move(samples)};
}

std::uint32_t grey(int value) {
  const auto v = static_cast<std::uint32_t>(value);
  return 0xFF000000u | v << 16 | v << 8 | v;
}

TEST(ScannedPage, SamplesOfEveryKindBecomeThePixelsTheyStandFor) {
  // Line art: a set bit is black; rows padded to whole bytes and beyond.
  const auto lineart =
      scan::page_picture(page_of(10, 1, 1, 1, 4, std::string("\xA0\x40\x00\x00", 4)), 1);
  ASSERT_TRUE(lineart);
  EXPECT_EQ(lineart->pixels[0], grey(0));
  EXPECT_EQ(lineart->pixels[1], grey(255));
  EXPECT_EQ(lineart->pixels[2], grey(0));
  EXPECT_EQ(lineart->pixels[9], grey(0));  // second byte, bit 6
  EXPECT_EQ(lineart->pixels[8], grey(255));

  // Colour, 8 bits, a padded row.
  const auto colour = scan::page_picture(
      page_of(2, 1, 8, 3, 8, std::string("\x10\x20\x30\x40\x50\x60\xEE\xEE", 8)), 1);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->pixels[0], 0xFF102030u);
  EXPECT_EQ(colour->pixels[1], 0xFF405060u);

  // Grey, 16 bits in the machine's order: the high byte counts.
  std::string wide(4, '\0');
  const std::uint16_t samples[2] = {0xAB12, 0x01FF};
  std::memcpy(wide.data(), samples, 4);
  const auto deep = scan::page_picture(page_of(2, 1, 16, 1, 4, wide), 1);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->pixels[0], grey(0xAB));
  EXPECT_EQ(deep->pixels[1], grey(0x01));
}

TEST(ScannedPage, AReducedPageAveragesEachSquare) {
  // 4 x 2 grey reduced by 2: two pixels, each the mean of a 2 x 2 square.
  const std::string samples(
      "\x00\x64\xC8\xC8"
      "\x64\x00\xC8\xC8",
      8);
  const auto picture = scan::page_picture(page_of(4, 2, 8, 1, 4, samples), 2);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 2);
  EXPECT_EQ(picture->height, 1);
  EXPECT_EQ(picture->pixels[0], grey(50));
  EXPECT_EQ(picture->pixels[1], grey(200));
}

TEST(ScannedPage, APageThatDoesNotAddUpIsRefused) {
  const std::vector<ScannedPage> bad = {
      page_of(4, 2, 8, 1, 4, std::string(7, '\0')),    // a row short
      page_of(4, 2, 8, 1, 3, std::string(8, '\0')),    // rows narrower than the width
      page_of(4, 2, 12, 1, 8, std::string(16, '\0')),  // a depth SANE does not send
      page_of(4, 2, 8, 2, 8, std::string(16, '\0')),   // two channels
      page_of(0, 2, 8, 1, 4, std::string(8, '\0')),   page_of(4, -1, 8, 1, 4, std::string(8, '\0')),
  };
  for (const ScannedPage& page : bad) {
    EXPECT_FALSE(scan::page_picture(page, 1)) << page.width << "x" << page.height;
    EXPECT_FALSE(scan::page_jpeg(page));
  }
  // Reduced to nothing.
  EXPECT_FALSE(scan::page_picture(page_of(4, 2, 8, 1, 4, std::string(8, '\0')), 3));
}

TEST(ScannedPage, LargeScansAreReducedToWhatTheServiceReads) {
  struct Case {
    int width, height, reduction;
  };
  const Case cases[] = {
      {2480, 3508, 1},                                    // A4 at 300 dpi
      {4096, 4096, 1},  {4097, 100, 2}, {4960, 7016, 2},  // A4 at 600 dpi
      {9920, 14032, 4},                                   // A4 at 1200 dpi
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan::page_reduction(c.width, c.height), c.reduction) << c.width << "x" << c.height;

  // A whole page comes out as a JPEG within the service's limit.
  const int width = 4200, height = 300;
  std::string samples(static_cast<std::size_t>(width) * height, '\x80');
  const auto jpeg = scan::page_jpeg(page_of(width, height, 8, 1, width, samples));
  ASSERT_TRUE(jpeg);
  ASSERT_GE(jpeg->size(), 3u);
  EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
  const auto decoded = platform::decode_picture(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 2100);
  EXPECT_EQ(decoded->height, 150);
}

}  // namespace
