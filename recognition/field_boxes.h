#pragma once

// Where the identity-card answer found each field, kept with the record's
// picture (shell::RecordPicture::field_boxes) so that the card can be shown
// with the field's box drawn on it. The answer's boxes are in the picture
// that was sent, which may have been scaled down to fit the size limit; the
// kept boxes are in the picture the clerk gave, as shown, and inside it,
// whatever the service answered.

#include <string>

#include "json/script_json.h"
#include "platform/imaging.h"
#include "shell/record_fields.h"

namespace recognition {

struct PictureSizes {
  platform::PictureSize kept;  // as shown, its EXIF orientation applied
  platform::PictureSize sent;
};

// The `location` of each of the side's fields in the answer (a document read
// as ScriptJson reads the service's answers), carried into the kept picture
// and cut to it. Fields without a whole location, or whose box lies outside
// the picture, are left out; empty text when none is left.
std::string answered_field_boxes(const json::ScriptJson& answer, shell::CardSide side,
                                 const PictureSizes& sizes);

// The boxes of both readings of one picture (a page read once per side) in
// one object; either may be empty.
std::string joined_field_boxes(const std::string& first, const std::string& second);

}  // namespace recognition
