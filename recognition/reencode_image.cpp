#include "recognition/reencode_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

#include "platform/files.h"
#include "platform/imaging.h"

namespace recognition {
namespace {

// Chosen for recognition first, request size second. On the synthetic cards
// the bundled recognition reads as many characters right at every quality
// from 20 to 95 as from the original pictures, and loses only at 10; 85 keeps
// a wide margin for thin strokes in small, blurred photos and for services
// less tolerant than ours. A 400 KB PNG screenshot of a card then becomes a
// form field of about 120 KB, far from the service's 4 MB; at 95 the field
// would grow by half again for nothing read better.
constexpr int JPEG_QUALITY = 85;

struct FormatEntry {
  int code = 0;
  platform::ImageFormat format = platform::ImageFormat::jpeg;
  std::string_view extension;
};

// TIFF's extension has four letters: "scan.tif" becomes "scan.tif.tiff".
constexpr std::array<FormatEntry, 5> FORMATS = {{
    {FORMAT_BMP, platform::ImageFormat::bmp, ".bmp"},
    {FORMAT_JPEG, platform::ImageFormat::jpeg, ".jpg"},
    {FORMAT_GIF, platform::ImageFormat::gif, ".gif"},
    {FORMAT_TIFF, platform::ImageFormat::tiff, ".tiff"},
    {FORMAT_PNG, platform::ImageFormat::png, ".png"},
}};

std::optional<FormatEntry> format_for_code(int code) {
  const auto found = std::find_if(FORMATS.begin(), FORMATS.end(),
                                  [code](const FormatEntry& entry) { return entry.code == code; });
  if (found == FORMATS.end()) return std::nullopt;
  return *found;
}

// Nothing but ordinary and ideographic spaces. Paths are the file system's
// UTF-8, where the ideographic space is E3 80 80; a caller holding the name as
// GBK text has it as A1 A1. No valid UTF-8 name is made of A1 A1 pairs and
// spaces alone, so accepting both never mistakes a real name for a blank one.
bool is_blank(std::string_view text) {
  constexpr std::string_view ideographic_spaces[] = {"\xE3\x80\x80", "\xA1\xA1"};
  while (!text.empty()) {
    if (text.starts_with(' ')) {
      text.remove_prefix(1);
      continue;
    }
    const auto space = std::find_if(std::begin(ideographic_spaces), std::end(ideographic_spaces),
                                    [text](std::string_view s) { return text.starts_with(s); });
    if (space == std::end(ideographic_spaces)) return false;
    text.remove_prefix(space->size());
  }
  return true;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

// The name is used as given, spaces and all; only a blank name means "no
// file".
std::string file_name_for(const std::string& save_path, std::string_view extension) {
  if (ends_with_ignoring_case(save_path, extension)) return save_path;
  return save_path + std::string(extension);
}

}  // namespace

bool reencode_image(std::string_view picture, int format_code, std::string& output,
                    const std::string& save_path, bool flatten) {
  if (picture.size() < 3) return false;
  const auto entry = format_for_code(format_code);
  if (!entry) return false;

  platform::ImageEncoding encoding;
  encoding.format = entry->format;
  encoding.jpeg_quality = JPEG_QUALITY;
  encoding.flatten = flatten;
  auto encoded = platform::reencode_picture(picture, encoding);
  if (!encoded || encoded->empty()) return false;

  if (!is_blank(save_path)) {
    platform::write_file_replacing(file_name_for(save_path, entry->extension), *encoded);
  }
  output = std::move(*encoded);
  return true;
}

std::optional<std::string> shrink_picture(std::string_view picture, std::size_t max_bytes) {
  const auto decoded = platform::decode_picture(picture);
  if (!decoded) return std::nullopt;
  // A card's smallest print (the address, the validity dates) stays legible
  // down to about 640 pixels across the card; a phone's photo of 4000 pixels
  // fits 400 KB at about 1600.
  constexpr int kNarrowest = 640;
  const int longer = std::max(decoded->width, decoded->height);
  double scale = 1.0;
  // The encoded size goes with the area, so each try scales by the square
  // root of how far the last one missed, with a little to spare.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto encoded = platform::encode_picture(
        *decoded, {platform::ImageFormat::jpeg, JPEG_QUALITY, true, scale});
    if (!encoded) return std::nullopt;
    if (encoded->size() <= max_bytes) return encoded;
    scale *=
        std::sqrt(static_cast<double>(max_bytes) / static_cast<double>(encoded->size())) * 0.95;
    if (longer * scale < kNarrowest) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace recognition
