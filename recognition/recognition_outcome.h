#pragma once

// What one recognition job starts from and what it hands back. The snapshot
// is taken on the UI thread when the job starts; the worker turns it into an
// outcome without touching any widget; one call on the UI thread applies the
// outcome to MainWindow. Both are plain values, copied across threads.

#include <optional>
#include <string>
#include <vector>

#include "shell/records_model.h"

namespace recognition {

enum class SideChoice { front, back, none };

struct RecognitionSnapshot {
  std::string picture;   // the picture box's bytes
  bool precise = false;  // 高精识别: the identity-card operation
  SideChoice side = SideChoice::front;
  // Back side: the record selected when the job started, which it completes.
  std::optional<shell::RecordId> record_to_complete;
  std::string access_token;
  // A dropped file over the size limit, which the clerk chose to have scaled
  // down to fit rather than refused: the worker does that before sending.
  bool fit_to_size_limit = false;
};

struct RecognitionOutcome {
  enum class Kind {
    failure,     // `message` replaces the result box; no record changes
    front_side,  // a new record from `fields`
    back_side,   // `fields` complete `record_to_complete`
    lines_only,  // recognised text, but no side to file it as
  };
  Kind kind = Kind::failure;
  std::string message;
  // The lines shown under the hint, each followed by "\r\n": labelled fields
  // for the identity-card operation, the printed lines for general text.
  std::vector<std::string> lines;
  // front_side / back_side: that side's fields, line breaks removed. A
  // failure for a picture of the other side: the fields the service read of
  // that side, if any.
  shell::IdCardRecord fields;
  std::optional<shell::RecordId> record_to_complete;
  // front_side / back_side: the picture the fields were read from, kept with
  // the record, with the boxes of the fields read. A failure for a picture
  // of the other side: the boxes of the fields read of that side.
  shell::RecordPicture picture;
  // General text: each line's lowest character probability, where given.
  std::vector<std::optional<double>> line_figures;
  // The identity-card operation's word on the picture ("normal",
  // "reversed_side", "blurred", ...); empty when the answer gave none.
  std::string image_status;
  // The identity-card operation found a card of the other side in the
  // picture too (the bundled service's other_side_card): a page with both.
  bool other_side_found = false;
  // Set when the job had to fetch a new access token; later jobs use it.
  std::optional<std::string> renewed_token;
};

// The pictures a filed outcome keeps with its record; none when it has none.
inline std::vector<shell::RecordPicture> pictures_of(const RecognitionOutcome& outcome) {
  if (outcome.picture.bytes.empty()) return {};
  return {outcome.picture};
}

}  // namespace recognition
