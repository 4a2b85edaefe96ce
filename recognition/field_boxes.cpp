#include "recognition/field_boxes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "json/json_text.h"
#include "platform/codepage.h"

namespace recognition {
namespace {

struct Edges {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// The field's location as the answer gives it; nullopt when a member is
// missing, not a finite number, or the box is turned inside out.
std::optional<Edges> answered_edges(const json::ScriptJson& answer, std::string_view key) {
  const std::string at = "words_result." + std::string(key) + ".location.";
  double values[4] = {};
  const char* names[4] = {"left", "top", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    if (answer.kind_of(at + names[i]) != json::JsonKind::number) return std::nullopt;
    values[i] = answer.get_number(at + names[i]);
    if (!std::isfinite(values[i])) return std::nullopt;
  }
  if (values[2] < 0 || values[3] < 0) return std::nullopt;
  return Edges{values[0], values[1], values[0] + values[2], values[1] + values[3]};
}

// Whole pixels of the kept picture, inside it.
int kept_pixel(double sent, double scale, int limit) {
  return static_cast<int>(std::lround(std::clamp(sent * scale, 0.0, static_cast<double>(limit))));
}

double scale_of(int kept, int sent) { return sent > 0 ? static_cast<double>(kept) / sent : 1.0; }

}  // namespace

std::string answered_field_boxes(const json::ScriptJson& answer, shell::CardSide side,
                                 const PictureSizes& sizes) {
  const double scale_x = scale_of(sizes.kept.width, sizes.sent.width);
  const double scale_y = scale_of(sizes.kept.height, sizes.sent.height);
  json::Document boxes = json::Document::object();
  for (const shell::RecordField& field : shell::record_fields()) {
    if (field.side != side) continue;
    const std::optional<Edges> edges = answered_edges(answer, field.answer_key);
    if (!edges) continue;
    const int left = kept_pixel(edges->left, scale_x, sizes.kept.width);
    const int top = kept_pixel(edges->top, scale_y, sizes.kept.height);
    const int right = kept_pixel(edges->right, scale_x, sizes.kept.width);
    const int bottom = kept_pixel(edges->bottom, scale_y, sizes.kept.height);
    if (right <= left || bottom <= top) continue;
    boxes[platform::gb18030_to_utf8(field.answer_key)] = {
        {"left", left}, {"top", top}, {"width", right - left}, {"height", bottom - top}};
  }
  return boxes.empty() ? std::string() : json::write_json_text(boxes);
}

std::string joined_field_boxes(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  auto joined = json::parse_json_text(first);
  const auto more = json::parse_json_text(second);
  if (!joined || !more || !joined->is_object() || !more->is_object()) return first;
  for (const auto& [key, box] : more->items()) (*joined)[key] = box;
  return json::write_json_text(*joined);
}

}  // namespace recognition
