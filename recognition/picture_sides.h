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
  // The picture read, which its record keeps, and where its fields are on it
  // (shell::RecordPicture::field_boxes).
  std::string picture;
  std::string field_boxes;
};

// The identity-card operation is asked for the front. A picture of a back
// answers reversed_side, mostly with the back's fields (else the back is
// asked for); a front whose answer says the service found a card of the
// other side too (other_side_card) is a page, and is asked for the back as
// well. General text is read once and its captions tell the sides.
PictureSides read_picture_sides(RecognitionSnapshot snapshot);

}  // namespace recognition
