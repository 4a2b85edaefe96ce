#pragma once

// What one picture of a batch shows, read from the picture itself rather
// than from the side the clerk chose: a front, a back, both (a page), or no
// card. Runs on a worker thread; touches no widget.

#include <optional>
#include <string>

#include "recognition/recognition_outcome.h"
#include "recognition/side_pairing.h"

namespace recognition {

struct PictureSides {
  SideReading reading;  // Kind::none when nothing was read
  std::string failure;  // why nothing was read: a message of the result box
  bool blurred = false;
  std::optional<std::string> renewed_token;
  // The picture read, which its record keeps.
  std::string picture;
};

// The identity-card operation is asked for the front and then for the back:
// the service reads the side asked for wherever it lies in the picture and
// answers reversed_side when only the other side is there, so two normal
// answers are a page with both sides. General text is read once and its
// captions tell the sides.
PictureSides read_picture_sides(RecognitionSnapshot snapshot);

}  // namespace recognition
