// Re-encoding pictures for the service. One file though long: one fixture's
// pictures serve every case.

#include "recognition/reencode_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/imaging.h"

namespace {

namespace fs = std::filesystem;
using platform::ImageFormat;
using recognition::FORMAT_BMP;
using recognition::FORMAT_GIF;
using recognition::FORMAT_JPEG;
using recognition::FORMAT_PNG;
using recognition::FORMAT_TIFF;
using recognition::reencode_image;

// 48 x 32 pixels in blocks of 8 x 8, each block its own colour, so that
// swapped channels, a wrong row stride or a flipped picture all show.
platform::Picture block_picture() {
  platform::Picture picture;
  picture.width = 48;
  picture.height = 32;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto block = static_cast<std::uint32_t>((y / 8) * 6 + x / 8);
      picture.pixels.push_back(0xFF000000u | (block * 10) << 16 | (255 - block * 10) << 8 |
                               (block * 37 % 256));
    }
  }
  return picture;
}

std::string encoded(const platform::Picture& picture, ImageFormat format, int jpeg_quality = -1) {
  platform::ImageEncoding encoding;
  encoding.format = format;
  encoding.jpeg_quality = jpeg_quality;
  return platform::encode_picture(picture, encoding).value();
}

// Mean absolute difference per colour channel.
double mean_difference(const platform::Picture& a, const platform::Picture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      sum += std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF));
    }
  }
  return sum / (3.0 * a.pixels.size());
}

std::string big_endian(std::uint32_t value) {
  return {char(value >> 24), char(value >> 16 & 0xFF), char(value >> 8 & 0xFF), char(value & 0xFF)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  return big_endian(std::uint32_t(data.size())) + body + big_endian(std::uint32_t(crc));
}

// A greyscale PNG of 1 bit per pixel whose rows are `raw_rows` (filter byte
// and pixel bytes), which need not fill the declared size.
std::string grey_png(std::uint32_t width, std::uint32_t height, const std::string& raw_rows) {
  std::string deflated(compressBound(uLong(raw_rows.size())), '\0');
  auto length = uLongf(deflated.size());
  compress2(reinterpret_cast<Bytef*>(deflated.data()), &length,
            reinterpret_cast<const Bytef*>(raw_rows.data()), uLong(raw_rows.size()), 9);
  deflated.resize(length);
  const std::string header = big_endian(width) + big_endian(height) + std::string{1, 0, 0, 0, 0};
  return "\x89PNG\r\n\x1A\n" + png_chunk("IHDR", header) + png_chunk("IDAT", deflated) +
         png_chunk("IEND", "");
}

long peak_resident_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A white picture of `side` x `side` whose file is a few kilobytes.
std::string white_png_bomb(std::uint32_t side) {
  std::string row(1 + side / 8, '\xFF');
  row[0] = 0;  // filter: none
  std::string rows;
  rows.reserve(row.size() * side);
  for (std::uint32_t y = 0; y < side; ++y) rows += row;
  return grey_png(side, side, rows);
}

// The JPEG with the size in its start-of-frame header replaced.
std::string jpeg_declaring(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  const auto frame = jpeg.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  jpeg[frame + 5] = char(height >> 8);
  jpeg[frame + 6] = char(height & 0xFF);
  jpeg[frame + 7] = char(width >> 8);
  jpeg[frame + 8] = char(width & 0xFF);
  return jpeg;
}

// `bytes` may run past the value's four: those bytes are 0 (shifting a 32-bit
// value by 32 or more would be undefined).
std::string little_endian(std::uint32_t value, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    out.push_back(i < 4 ? char(value >> (8 * i) & 0xFF) : '\0');
  }
  return out;
}

// A GIF whose screen and image claim `width` x `height`, with a few bytes of
// image data: complete as a file, absurd as a picture.
std::string gif_declaring(std::uint16_t width, std::uint16_t height) {
  const std::string size = little_endian(width, 2) + little_endian(height, 2);
  return "GIF89a" + size + std::string("\x80\0\0", 3) + std::string("\0\0\0\xFF\xFF\xFF", 6) + "," +
         std::string(4, '\0') + size + std::string("\0\x02\x02\x44\x01\0;", 7);
}

// A BMP that claims `width` x `height` at `bits` per pixel and holds a few
// pixels.
std::string bmp_declaring(std::int32_t width, std::int32_t height, std::uint32_t bits = 24) {
  const std::string pixels(64, '\x80');
  return "BM" + little_endian(14 + 40 + std::uint32_t(pixels.size()), 4) + little_endian(0, 4) +
         little_endian(14 + 40, 4) + little_endian(40, 4) + little_endian(std::uint32_t(width), 4) +
         little_endian(std::uint32_t(height), 4) + little_endian(1, 2) + little_endian(bits, 2) +
         little_endian(0, 4 * 6) + pixels;
}

// An uncompressed 8-bit grey TIFF laid out as cameras and scanners do, the
// directory first and the pixels after it, in strips of `rows_per_strip`
// rows. `pixels` need not fill the declared size.
std::string grey_tiff(std::uint32_t width, std::uint32_t height, std::uint32_t rows_per_strip,
                      const std::string& pixels) {
  const std::uint32_t strips = (height + rows_per_strip - 1) / rows_per_strip;
  const std::uint32_t strip_bytes = width * rows_per_strip;
  constexpr std::uint32_t entries = 9;
  const std::uint32_t arrays_at = 8 + 2 + entries * 12 + 4;
  // One strip keeps its offset and byte count in the entry itself.
  const std::uint32_t pixels_at = strips == 1 ? arrays_at : arrays_at + 8 * strips;
  const auto strip_size = [&](std::uint32_t strip) {
    return std::uint32_t(
        std::min<std::uint64_t>(strip_bytes, std::uint64_t{width} * height - strip * strip_bytes));
  };
  std::string offsets;
  std::string counts;
  for (std::uint32_t i = 0; i < strips; ++i) {
    offsets += little_endian(pixels_at + i * strip_bytes, 4);
    counts += little_endian(strip_size(i), 4);
  }
  const auto entry = [](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                        std::uint32_t value) {
    return little_endian(tag, 2) + little_endian(type, 2) + little_endian(count, 4) +
           little_endian(value, 4);
  };
  constexpr std::uint16_t SHORT = 3;
  constexpr std::uint16_t LONG = 4;
  const std::uint32_t offsets_value = strips == 1 ? pixels_at : arrays_at;
  const std::uint32_t counts_value = strips == 1 ? strip_size(0) : arrays_at + 4 * strips;
  std::string tiff = std::string("II*\0", 4) + little_endian(8, 4) + little_endian(entries, 2);
  tiff += entry(256, LONG, 1, width) + entry(257, LONG, 1, height) + entry(258, SHORT, 1, 8) +
          entry(259, SHORT, 1, 1) +  // no compression
          entry(262, SHORT, 1, 1) +  // black is zero
          entry(273, LONG, strips, offsets_value) + entry(277, SHORT, 1, 1) +
          entry(278, LONG, 1, rows_per_strip) + entry(279, LONG, strips, counts_value) +
          little_endian(0, 4);
  if (strips > 1) tiff += offsets + counts;
  return tiff + pixels;
}

// Grey rising across and down: no two strips alike.
std::string grey_gradient(std::uint32_t width, std::uint32_t height) {
  std::string pixels;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) pixels.push_back(char(x * 5 + y * 3));
  }
  return pixels;
}

// `jpeg` with an APP1 segment after its start-of-image marker whose EXIF
// directory holds only the orientation tag.
std::string with_exif_orientation(const std::string& jpeg, std::uint16_t orientation) {
  const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) +  // big-endian, directory at 8
                           std::string("\0\x01", 2) +           // one entry:
                           std::string("\x01\x12\0\x03\0\0\0\x01", 8) +  // orientation, 1 short
                           char(orientation >> 8) + char(orientation & 0xFF) +
                           std::string(2 + 4, '\0');  // padding, no next directory
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const auto length = std::uint16_t(2 + payload.size());
  return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + payload +
         jpeg.substr(2);
}

class ReencodeImage : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "reencode_image_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> files_in_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path folder_;
  const platform::Picture picture_ = block_picture();
  const std::string png_ = encoded(picture_, ImageFormat::png);
};

TEST_F(ReencodeImage, RefusesBadInputAndLeavesOutputAndFolderAlone) {
  const std::string jpeg = encoded(picture_, ImageFormat::jpeg);
  struct Case {
    const char* what;
    std::string picture;
    int format_code = FORMAT_JPEG;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "\xFF"},
      {"two bytes", "\xFF\xD8"},
      {"three bytes of a JPEG start", "\xFF\xD8\xFF"},
      {"a web page saved as .jpg", "<html><body>404</body></html>"},
      // Qt would read this as a 16 x 16 wireless bitmap if it guessed the format.
      {"headerless bitmap", std::string("\0\0\x10\x10", 4) + std::string(32, '\0')},
      {"format code 0", png_, 0},
      {"format code 6", png_, 6},
      {"format code -1", png_, -1},
      {"JPEG declaring 60000 x 60000", jpeg_declaring(jpeg, 60000, 60000)},
      {"small PNG declaring 50000 x 50000", grey_png(50000, 50000, std::string(1 + 50000 / 8, 0))},
      // 17 KB that decode for real into 64 million pixels, 256 MB in memory:
      // within Qt's own allocation limit, beyond the program's pixel limit.
      {"PNG of 64 million white pixels", white_png_bomb(8000)},
      {"GIF declaring 65535 x 65535", gif_declaring(65535, 65535)},
      {"BMP declaring 50000 x 50000", bmp_declaring(50000, 50000)},
      // Its row bytes times its height overflow 64 bits.
      {"BMP declaring 40000000 x 40000000 at 65535 bits",
       bmp_declaring(40'000'000, 40'000'000, 65535)},
      {"TIFF declaring 50000 x 50000", grey_tiff(50000, 50000, 50000, std::string(64, '\x80'))},
  };
  // Refused from the headers: nothing near the size of any claimed picture is
  // ever allocated and filled.
  const long peak_kilobytes_before = peak_resident_kilobytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output = "untouched";
    EXPECT_FALSE(reencode_image(c.picture, c.format_code, output, (folder_ / "scan").string()));
    EXPECT_EQ(output, "untouched");
  }
  EXPECT_LT(peak_resident_kilobytes() - peak_kilobytes_before, 100 * 1024);
  EXPECT_TRUE(files_in_folder().empty());
}

// Qt's decoders turn some files cut short into a picture with grey or black
// rows and call it a success. Every cut that loses picture data must fail:
// about a hundred cuts through each file, and each of its last 16 bytes.
// What may go missing unread: the checksum of PNG's empty closing chunk,
// GIF's trailer byte, and whatever follows a JPEG's end-of-image marker.
TEST_F(ReencodeImage, RefusesEveryFileCutShort) {
  // After the end of the image, bytes that look like a start-of-scan marker
  // without an end-of-image marker after it, as the start of an appended
  // thumbnail has.
  const std::string trailer("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00junk", 16);
  struct Case {
    const char* what;
    std::string whole;
    std::size_t unread_tail = 0;
  };
  const Case cases[] = {
      {"BMP", encoded(picture_, ImageFormat::bmp)},
      {"JPEG", encoded(picture_, ImageFormat::jpeg)},
      {"GIF", encoded(picture_, ImageFormat::gif), 1},
      {"TIFF", encoded(picture_, ImageFormat::tiff)},
      {"PNG", png_, 4},
      {"JPEG with data after its end", encoded(picture_, ImageFormat::jpeg) + trailer,
       trailer.size()},
      {"TIFF with its directory first", grey_tiff(48, 32, 8, grey_gradient(48, 32))},
  };
  for (const Case& c : cases) {
    const std::size_t needed = c.whole.size() - c.unread_tail;
    std::vector<std::size_t> cuts;
    for (std::size_t length = 0; length + 16 < needed; length += needed / 97 + 1) {
      cuts.push_back(length);
    }
    for (std::size_t length = needed - 16; length < needed; ++length) cuts.push_back(length);
    for (const std::size_t length : cuts) {
      SCOPED_TRACE(testing::Message() << c.what << " cut to " << length);
      std::string output = "untouched";
      EXPECT_FALSE(reencode_image(c.whole.substr(0, length), FORMAT_JPEG, output));
      EXPECT_EQ(output, "untouched");
    }
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_TRUE(reencode_image(c.whole.substr(0, needed), FORMAT_JPEG, output));
    EXPECT_TRUE(reencode_image(c.whole, FORMAT_JPEG, output));
  }
}

// Every input format decodes to the same picture: JPEG output of the right
// size and close in colour to the original.
TEST_F(ReencodeImage, TurnsEveryInputFormatIntoJpeg) {
  for (const ImageFormat format : {ImageFormat::bmp, ImageFormat::jpeg, ImageFormat::gif,
                                   ImageFormat::tiff, ImageFormat::png}) {
    SCOPED_TRACE(static_cast<int>(format));
    std::string output;
    ASSERT_TRUE(reencode_image(encoded(picture_, format, 100), FORMAT_JPEG, output));
    ASSERT_TRUE(output.starts_with("\xFF\xD8"));
    const auto decoded = platform::decode_picture(output);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, picture_.width);
    ASSERT_EQ(decoded->height, picture_.height);
    EXPECT_LT(mean_difference(*decoded, picture_), 10.0);
  }
}

// Every format code writes its own format; the lossless ones (and GIF, as
// the picture has fewer than 256 colours) keep every pixel.
TEST_F(ReencodeImage, WritesTheFormatOfEachCode) {
  struct Case {
    int format_code = 0;
    ImageFormat format = ImageFormat::jpeg;
    bool lossless = false;
  };
  for (const Case& c :
       {Case{FORMAT_BMP, ImageFormat::bmp, true}, Case{FORMAT_JPEG, ImageFormat::jpeg, false},
        Case{FORMAT_GIF, ImageFormat::gif, true}, Case{FORMAT_TIFF, ImageFormat::tiff, true},
        Case{FORMAT_PNG, ImageFormat::png, true}}) {
    SCOPED_TRACE(c.format_code);
    std::string output;
    ASSERT_TRUE(reencode_image(png_, c.format_code, output));
    EXPECT_EQ(platform::sniff_image_format(output), c.format);
    const auto decoded = platform::decode_picture(output);
    ASSERT_TRUE(decoded);
    if (c.lossless) {
      EXPECT_EQ(decoded->pixels, picture_.pixels);
    }
  }
}

TEST_F(ReencodeImage, ReencodesJpegRatherThanCopyingIt) {
  const std::string jpeg = encoded(picture_, ImageFormat::jpeg, 100);
  std::string output;
  ASSERT_TRUE(reencode_image(jpeg, FORMAT_JPEG, output));
  EXPECT_TRUE(output.starts_with("\xFF\xD8"));
  EXPECT_NE(output, jpeg);
  EXPECT_LT(output.size(), jpeg.size());
}

// A phone photo held sideways: the pixels as the sensor saw them, and an EXIF
// orientation of 6 (turn a quarter clockwise to show). Re-encoding drops the
// tag, so the picture must come out turned.
TEST_F(ReencodeImage, TurnsThePictureAsItsExifOrientationSays) {
  platform::Picture sideways;
  sideways.width = 40;
  sideways.height = 20;
  for (int y = 0; y < sideways.height; ++y) {
    for (int x = 0; x < sideways.width; ++x) {
      sideways.pixels.push_back(x < sideways.width / 2 ? 0xFF000000u : 0xFFFFFFFFu);
    }
  }
  const std::string photo = with_exif_orientation(encoded(sideways, ImageFormat::jpeg, 95), 6);
  std::string output;
  ASSERT_TRUE(reencode_image(photo, FORMAT_JPEG, output));
  const auto upright = platform::decode_picture(output);
  ASSERT_TRUE(upright);
  ASSERT_EQ(upright->width, 20);
  ASSERT_EQ(upright->height, 40);
  // Turned clockwise, the black left half is now the top half.
  const auto grey_at = [&](int x, int y) {
    return upright->pixels[static_cast<std::size_t>(y) * upright->width + x] & 0xFF;
  };
  EXPECT_LT(grey_at(10, 5), 64u);
  EXPECT_GT(grey_at(10, 35), 192u);
}

// Field boxes are kept in the picture as shown: its size must be the turned
// one, read without decoding the picture.
TEST_F(ReencodeImage, ShownSizeIsTheTurnedSizeFromTheHeader) {
  platform::Picture wide;
  wide.width = 40;
  wide.height = 20;
  wide.pixels.assign(800, 0xFF808080u);
  const std::string jpeg = encoded(wide, ImageFormat::jpeg, 95);
  const struct {
    std::string bytes;
    std::optional<platform::PictureSize> size;
  } cases[] = {
      {jpeg, platform::PictureSize{40, 20}},
      {with_exif_orientation(jpeg, 6), platform::PictureSize{20, 40}},
      {with_exif_orientation(jpeg, 8), platform::PictureSize{20, 40}},
      {with_exif_orientation(jpeg, 3), platform::PictureSize{40, 20}},
      {encoded(wide, ImageFormat::png), platform::PictureSize{40, 20}},
      {"not a picture", std::nullopt},
      {jpeg.substr(0, 3), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::shown_size(c.bytes), c.size) << c.bytes.size();
}

TEST_F(ReencodeImage, SavesUnderTheNameWithTheFormatsExtension) {
  struct Case {
    std::string save_path;
    int format_code = FORMAT_JPEG;
    std::string written;
  };
  const Case cases[] = {
      {"scan", FORMAT_JPEG, "scan.jpg"},          {"scan.JPG", FORMAT_JPEG, "scan.JPG"},
      {"scan.png", FORMAT_JPEG, "scan.png.jpg"},  {"scan.jpeg", FORMAT_JPEG, "scan.jpeg.jpg"},
      {"scan.tif", FORMAT_TIFF, "scan.tif.tiff"}, {"scan.Tiff", FORMAT_TIFF, "scan.Tiff"},
      {"scan.png", FORMAT_PNG, "scan.png"},       {"scan.bmp", FORMAT_GIF, "scan.bmp.gif"},
      {"scan.bmp", FORMAT_BMP, "scan.bmp"},       {"名片", FORMAT_JPEG, "名片.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save_path);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    std::string output;
    // Paths are UTF-8 file system bytes: the name goes in as its UTF-8 string.
    const std::string save_path = (folder_ / fs::u8path(c.save_path)).string();
    ASSERT_TRUE(reencode_image(png_, c.format_code, output, save_path));
    ASSERT_EQ(files_in_folder(), std::vector<std::string>{fs::u8path(c.written).string()});
    EXPECT_EQ(platform::read_whole_file((folder_ / fs::u8path(c.written)).string()), output);
  }
}

TEST_F(ReencodeImage, BlankSavePathWritesNothingButStillEncodes) {
  // Relative to the working folder: a name that were taken would land there.
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  // Ideographic spaces as UTF-8 (E3 80 80) and as GBK (A1 A1).
  for (const std::string blank : {"", " ", "   ", "\xE3\x80\x80", " \xE3\x80\x80 ", "\xA1\xA1",
                                  "\xA1\xA1 \xE3\x80\x80 \xA1\xA1"}) {
    SCOPED_TRACE("\"" + blank + "\"");
    std::string output;
    EXPECT_TRUE(reencode_image(png_, FORMAT_JPEG, output, blank));
    EXPECT_TRUE(output.starts_with("\xFF\xD8"));
  }
  fs::current_path(previous);
  EXPECT_TRUE(files_in_folder().empty());
}

TEST_F(ReencodeImage, FailedSaveStillGivesTheBytes) {
  std::string output;
  EXPECT_TRUE(
      reencode_image(png_, FORMAT_JPEG, output, (folder_ / "no such folder" / "scan").string()));
  EXPECT_TRUE(output.starts_with("\xFF\xD8"));
}

// Transparent pixels keep whatever colour they carry unless flattened.
TEST_F(ReencodeImage, FlattenLaysTransparentPartsOverWhite) {
  platform::Picture picture = picture_;
  for (std::uint32_t& pixel : picture.pixels) pixel = 0x00FF0000u;  // invisible red
  picture.pixels[0] = 0xFF000000u;                                  // one black pixel
  const std::string png = encoded(picture, ImageFormat::png);

  std::string flat;
  ASSERT_TRUE(reencode_image(png, FORMAT_PNG, flat, "", true));
  const auto flattened = platform::decode_picture(flat);
  ASSERT_TRUE(flattened);
  EXPECT_EQ(flattened->pixels[0], 0xFF000000u);
  EXPECT_EQ(flattened->pixels[1], 0xFFFFFFFFu);

  std::string kept;
  ASSERT_TRUE(reencode_image(png, FORMAT_PNG, kept));
  EXPECT_EQ(platform::decode_picture(kept)->pixels[1] >> 24, 0u);
}

// Scaling down to a size limit: what fits is scaled as little as it must, in
// its shape; what is no picture, or would have to shrink until a card's small
// print is lost, is not made to fit.
TEST(ShrinkPicture, FitsTheLimitOrSaysItCannot) {
  platform::Picture photo;
  photo.width = 1800;
  photo.height = 1200;
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      const auto grain = static_cast<std::uint32_t>((x * 7919 + y * 104729) % 29);
      photo.pixels.push_back(0xFF000000u | ((x / 8 + grain) % 256) << 16 |
                             ((y / 5 + grain) % 256) << 8 | ((x + y) / 12 % 256));
    }
  const std::string original = encoded(photo, ImageFormat::png);
  const struct {
    const char* what;
    std::string picture;
    std::size_t limit;
    bool fits;
  } cases[] = {
      {"a photo over the limit", original, 300000, true},
      {"a photo far over a tiny limit", original, 3000, false},
      {"not a picture", std::string(500000, 'x'), 400000, false},
      {"a picture cut short", original.substr(0, original.size() / 2), 400000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> fitted = recognition::shrink_picture(c.picture, c.limit);
    ASSERT_EQ(fitted.has_value(), c.fits);
    if (!fitted) continue;
    EXPECT_LE(fitted->size(), c.limit);
    EXPECT_EQ(platform::sniff_image_format(*fitted), ImageFormat::jpeg);
    const auto decoded = platform::decode_picture(*fitted);
    ASSERT_TRUE(decoded);
    EXPECT_LT(decoded->width, photo.width);
    EXPECT_GE(decoded->width, 640);
    EXPECT_NEAR(double(decoded->width) / decoded->height, 1.5, 0.01);
  }
}

}  // namespace
