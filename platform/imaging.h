#pragma once

// Picture files in memory: decoding, encoding and re-encoding between the five
// formats the program deals in. Pictures come from outside (dropped files,
// screen captures), so decoding trusts nothing: only the five formats are
// recognised, by their signatures; a picture that declares more than
// MAX_PICTURE_PIXELS pixels is refused before anything is allocated for it; a
// JPEG that stops before its end-of-image marker is refused. Never throws;
// every failure is nullopt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ImageFormat { bmp, jpeg, gif, tiff, png };

// Larger than an 8K screen (33 million pixels), small enough that the decoded
// picture and one converted copy stay within a few hundred megabytes.
inline constexpr std::int64_t MAX_PICTURE_PIXELS = 40'000'000;

// A decoded picture, 0xAARRGGBB (not premultiplied), row by row from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

struct ImageEncoding {
  ImageFormat format = ImageFormat::jpeg;
  // 0 to 100; below 0 leaves the encoder's own default. Only JPEG uses it.
  int jpeg_quality = -1;
  // Composite the picture over opaque white and drop its alpha channel.
  bool flatten = false;
  // Below 1: the picture is scaled down smoothly by this factor first (each
  // side at least one pixel). 1 or more, or not above 0: its own size.
  double scale = 1.0;
};

struct PictureSize {
  int width = 0;
  int height = 0;

  bool operator==(const PictureSize&) const = default;
};

// The size the picture is shown at (its EXIF orientation applied, as
// decode_picture applies it), read from its header without decoding it;
// nullopt when it is none of the five formats or declares no size.
std::optional<PictureSize> shown_size(std::string_view bytes);

// The format of `bytes` by its signature; nullopt for anything else.
std::optional<ImageFormat> sniff_image_format(std::string_view bytes);

// Decodes the first picture of `bytes`.
std::optional<Picture> decode_picture(std::string_view bytes);

// Encodes `picture` as a file of the chosen format. nullopt when the picture's
// size does not match its pixels or the encoder writes nothing.
std::optional<std::string> encode_picture(const Picture& picture, const ImageEncoding& encoding);

// Decodes `bytes` and encodes the picture again as `encoding` says; the same
// as encode_picture(decode_picture(bytes)) without the copies in between.
std::optional<std::string> reencode_picture(std::string_view bytes, const ImageEncoding& encoding);

}  // namespace platform
