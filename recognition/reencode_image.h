#pragma once

// Re-encoding of a picture before it is sent for recognition: whatever the
// picture box holds (a dropped JPEG or PNG, a captured BMP) becomes JPEG.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace recognition {

// Format codes, as callers pass them.
inline constexpr int FORMAT_BMP = 1;
inline constexpr int FORMAT_JPEG = 2;
inline constexpr int FORMAT_GIF = 3;
inline constexpr int FORMAT_TIFF = 4;
inline constexpr int FORMAT_PNG = 5;

// Decodes `picture` (JPEG, PNG, BMP, GIF or TIFF) and encodes it in the format
// of `format_code` into `output`. With `flatten`, transparent parts are laid
// over white first. When `save_path` holds more than spaces, the bytes are
// also written to it, with the format's extension appended unless it already
// ends in it (in any case); a failed write does not change the result.
//
// False, with `output` untouched and no file written, for a picture of fewer
// than 3 bytes, a code outside 1 to 5, bytes that are no complete picture of
// the five formats, or a picture of more than platform::MAX_PICTURE_PIXELS.
bool reencode_image(std::string_view picture, int format_code, std::string& output,
                    const std::string& save_path = "", bool flatten = false);

// A picture made to fit `max_bytes`: scaled down smoothly and encoded as
// JPEG until it is no larger. nullopt when it does not decode, or would have
// to shrink below a size at which a card's small print can still be read.
std::optional<std::string> shrink_picture(std::string_view picture, std::size_t max_bytes);

}  // namespace recognition
