#include "shell/record_pictures.h"

#include <cmath>
#include <string>

#include "json/json_text.h"
#include "platform/codepage.h"
#include "shell/control_names.h"
#include "shell/records_table.h"

namespace shell {
namespace {

bool shows_side(PictureSide shown, CardSide side) {
  if (shown == PictureSide::both) return true;
  return (shown == PictureSide::front) == (side == CardSide::front);
}

// A box's edge as a whole pixel; nothing when the number is not one a
// picture could have (a string, an infinity, a figure past any picture size).
std::optional<int> pixel(const json::Document& box, const char* member) {
  const auto found = box.find(member);
  if (found == box.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value) || std::abs(value) > 1'000'000) return std::nullopt;
  return static_cast<int>(std::lround(value));
}

std::optional<ui::PictureMark> mark_of(const json::Document& box) {
  if (!box.is_object()) return std::nullopt;
  const auto left = pixel(box, "left");
  const auto top = pixel(box, "top");
  const auto width = pixel(box, "width");
  const auto height = pixel(box, "height");
  if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return ui::PictureMark{*left, *top, *width, *height, false};
}

}  // namespace

std::optional<RecordPicture> picture_of_side(const std::vector<RecordPicture>& pictures,
                                             CardSide side) {
  for (auto picture = pictures.rbegin(); picture != pictures.rend(); ++picture)
    if (shows_side(picture->side, side)) return *picture;
  return std::nullopt;
}

std::vector<std::pair<FieldMember, ui::PictureMark>> field_boxes(const RecordPicture& picture,
                                                                 CardSide side) {
  std::vector<std::pair<FieldMember, ui::PictureMark>> boxes;
  if (picture.field_boxes.empty()) return boxes;
  const std::optional<json::Document> document = json::parse_json_text(picture.field_boxes);
  if (!document || !document->is_object()) return boxes;
  for (const RecordField& field : record_fields()) {
    if (field.side != side) continue;
    // The boxes are keyed in UTF-8, as the service's answer names the fields.
    const auto box = document->find(platform::gb18030_to_utf8(field.answer_key));
    if (box == document->end()) continue;
    if (const std::optional<ui::PictureMark> mark = mark_of(*box))
      boxes.emplace_back(field.member, *mark);
  }
  return boxes;
}

void show_selected_picture(ui::Window& window) {
  const auto [row, column] = window.current_cell(超级列表框1);
  const std::optional<RecordId> id = records().id_at(row);
  if (!id) {
    window.set_picture(图片框_图片数据, "");
    return;
  }
  // Column 0, the sequence number, shows the front without a box.
  const RecordField* field = column >= 1 && column < kRecordColumns
                                 ? &record_fields()[static_cast<std::size_t>(column - 1)]
                                 : nullptr;
  const CardSide side = field ? field->side : CardSide::front;
  const std::optional<RecordPicture> picture = picture_of_side(records().pictures(*id), side);
  const std::string bytes = picture ? picture->bytes : std::string();
  // Moving along a row keeps the picture: only the box moves.
  if (window.picture(图片框_图片数据) != bytes) window.set_picture(图片框_图片数据, bytes);
  std::vector<ui::PictureMark> marks;
  if (picture && field) {
    for (auto [member, mark] : field_boxes(*picture, side)) {
      if (member != field->member) continue;
      mark.highlighted = true;
      marks.push_back(mark);
    }
  }
  window.set_picture_marks(图片框_图片数据, marks);
}

}  // namespace shell
