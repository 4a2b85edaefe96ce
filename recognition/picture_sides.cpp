#include "recognition/picture_sides.h"

#include "recognition/field_boxes.h"
#include "recognition/ocr_errors.h"
#include "recognition/printed_side.h"
#include "recognition/recognition_job.h"
#include "shell/record_fields.h"

namespace recognition {
namespace {

using Kind = RecognitionOutcome::Kind;

// Asks the service for one side, with the newest token; a renewed token is
// kept for the next request and handed back to the batch.
RecognitionOutcome ask(RecognitionSnapshot& snapshot, SideChoice side, PictureSides& sides) {
  snapshot.side = side;
  RecognitionOutcome outcome = recognise(snapshot);
  if (outcome.renewed_token) {
    snapshot.access_token = *outcome.renewed_token;
    sides.renewed_token = outcome.renewed_token;
  }
  if (outcome.image_status == "blurred") sides.blurred = true;
  return outcome;
}

PictureSides precise_sides(RecognitionSnapshot snapshot) {
  PictureSides sides;
  const RecognitionOutcome front = ask(snapshot, SideChoice::front, sides);
  const bool front_read = front.kind == Kind::front_side;
  if (!front_read && front.image_status != "reversed_side") {
    sides.failure = front.message;
    return sides;
  }
  sides.field_boxes = front.picture.field_boxes;
  // A back, and the service read it when asked for the front: no need to ask
  // again. A front is asked for the back only where the service found a
  // card of the other side beside it: a page with both sides.
  if (!front_read && has_back_fields(front.fields)) {
    sides.reading = {SideReading::Kind::back, front.fields};
    return sides;
  }
  if (front_read) {
    shell::copy_side(sides.reading.fields, front.fields, shell::CardSide::front);
    sides.reading.kind = SideReading::Kind::front;
    if (!front.other_side_found) return sides;
  }
  const RecognitionOutcome back = ask(snapshot, SideChoice::back, sides);
  const bool back_read = back.kind == Kind::back_side;
  if (back_read) {
    shell::copy_side(sides.reading.fields, back.fields, shell::CardSide::back);
    sides.field_boxes = front_read ? joined_field_boxes(sides.field_boxes, back.picture.field_boxes)
                                   : back.picture.field_boxes;
    sides.reading.kind = front_read ? SideReading::Kind::page : SideReading::Kind::back;
  }
  if (!front_read && !back_read) sides.failure = back.message;
  return sides;
}

PictureSides general_sides(RecognitionSnapshot snapshot) {
  PictureSides sides;
  const RecognitionOutcome outcome = ask(snapshot, SideChoice::none, sides);
  if (outcome.kind == Kind::failure) {
    sides.failure = outcome.message;
    return sides;
  }
  const PrintedCard card = read_printed_card(outcome.lines, outcome.line_figures);
  const bool front = card.front && has_front_fields(card.fields);
  const bool back = card.back && has_back_fields(card.fields);
  if (!card.front && !card.back) {
    sides.failure = std::string(OCR_ERROR_PREFIX) + "图片中没有身份证。";
  } else if (!front && !back) {
    sides.failure =
        std::string(OCR_ERROR_PREFIX) + "没有读出身份证上的任何文字，请重新拍摄或扫描。";
  } else {
    sides.reading.fields = card.fields;
    sides.reading.kind = front && back ? SideReading::Kind::page
                         : front       ? SideReading::Kind::front
                                       : SideReading::Kind::back;
  }
  return sides;
}

}  // namespace

PictureSides read_picture_sides(RecognitionSnapshot snapshot) {
  std::string picture = snapshot.picture;
  PictureSides sides =
      snapshot.precise ? precise_sides(std::move(snapshot)) : general_sides(std::move(snapshot));
  if (sides.reading.kind != SideReading::Kind::none) sides.picture = std::move(picture);
  return sides;
}

}  // namespace recognition
