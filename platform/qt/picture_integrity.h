#pragma once

// Qt's decoders are lenient with files cut short: JPEG, BMP and GIF decode to
// a picture whose missing rows are grey or black, and report success. These
// checks read the files' own structure to find out whether all of the first
// picture's data is there. PNG and TIFF need none: their decoders fail.

#include <string_view>

namespace platform {

// The file's segments and scans, read from the start, reach the end-of-image
// marker after at least one scan; anything after that marker is ignored.
bool jpeg_is_complete(std::string_view bytes);

// The pixel data that the headers promise lies within the file.
bool bmp_is_complete(std::string_view bytes);

// The first image's data blocks end within the file.
bool gif_is_complete(std::string_view bytes);

}  // namespace platform
