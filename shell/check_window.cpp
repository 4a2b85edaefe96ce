/*
 * Builds the check window and keeps it in step with one record. CheckForm serves that record's
 * fields as a three-column table source and listens to the records table. CheckWindow puts the
 * form in its list, draws the card pictures with each field's box, and fills the heading, status
 * and reason labels. A value typed into the form goes to RecordCorrections; notices from the
 * records table then reach the form, which repaints its rows and calls back into CheckWindow to
 * refresh the heading and reasons. show_record is the way in: it commits any open edit, switches
 * the form's record, reloads the pictures and selects the first field.
 */
#include "shell/check_window.h"

#include "shell/control_names.h"
#include "shell/record_pictures.h"
#include "shell/records_table.h"
#include "text/marker_text.h"

namespace shell {

// A fixed layout in pixels: the two card sides stacked on the left, the form and its labels in a
// column on the right.
ui::WindowLayout check_window_layout() {
  using ui::ControlKind;
  ui::WindowLayout layout;
  layout.name = CheckWindowName;
  layout.caption = "核对记录";
  layout.width = 1000;
  layout.height = 672;
  layout.close_on_escape = true;
  ui::add_control(layout, 图片框_头像面, ControlKind::picture_box, 8, 8, 480, 303);
  ui::add_control(layout, 图片框_国徽面, ControlKind::picture_box, 8, 319, 480, 303);
  ui::add_control(layout, 标签_核对记录, ControlKind::label, 496, 8, 488, 24);
  ui::add_control(layout, 列表_核对, ControlKind::list_view, 496, 36, 488, 336).editing =
      ui::CellEditing::as_form;
  ui::add_control(layout, 标签_核对状态, ControlKind::label, 496, 380, 488, 24);
  // What the checks say of the current field, whole: the form's column cuts
  // a long reason short.
  ui::add_control(layout, 标签_核对原因, ControlKind::label, 496, 404, 488, 64);
  ui::add_control(layout, 标签_核对说明, ControlKind::label, 496, 540, 488, 80,
                  "在“内容”一栏直接输入更正，Enter 保存并转到下一项。\n"
                  "Tab、Shift+Tab 在各项之间移动；PageDown 转到下一条需核对的记录。\n"
                  "Ctrl+Z 撤销刚才的更正；Esc 关闭。");
  return layout;
}

// The record being checked as a form: one row per field, with its title,
// its value and what the checks found. It follows the records table, whose
// notices carry the checks' marks too.
class CheckForm final : public ui::TableSource, public ui::TableListener {
 public:
  // The form follows the records table from construction and stops in the destructor, so no notice
  // reaches a destroyed form.
  CheckForm(RecordCorrections& corrections, std::function<void()> table_changed)
      : corrections_(corrections), table_changed_(std::move(table_changed)) {
    follow_records_table(*this);
  }
  ~CheckForm() override { stop_following_records_table(*this); }
  CheckForm(const CheckForm&) = delete;
  CheckForm& operator=(const CheckForm&) = delete;

  // The change of record is wrapped in about_to_reset and reset so the list rereads every row;
  // only the id changes, and the row count stays kRecordFieldCount.
  void show(RecordId id) {
    notify([](ui::TableListener& l) { l.about_to_reset(); });
    id_ = id;
    notify([](ui::TableListener& l) { l.reset(); });
  }
  RecordId record() const { return id_; }

  int row_count() const override { return kRecordFieldCount; }
  int column_count() const override { return 3; }
  // Column 0 gives the field title even when the record is gone. The value column reads the
  // record's member through the field's member pointer. Any other column gives the findings, with
  // CRLF breaks turned into spaces to fit one cell. A record missing from the table yields empty
  // text in both.
  std::string cell(int row, int column) const override {
    const RecordField* field = field_at(row);
    if (!field) return {};
    if (column == 0) return std::string(field->column_title);
    const IdCardRecord* record = records().find(id_);
    if (!record) return {};
    if (column == kCheckValueColumn) return record->*field->member;
    return text::replace_pairs(problems(*field), {{"\r\n", " "}});
  }
  // The full findings, with their line breaks kept, sit behind the value and findings cells;
  // show_reasons reads them from here. The title column and rows out of range carry none.
  std::string cell_warning(int row, int column) const override {
    const RecordField* field = field_at(row);
    return field && column > 0 ? problems(*field) : std::string();
  }
  // Only value cells of a record still in the table can be edited, so a deleted record's form is
  // read-only.
  bool editable(int row, int column) const override {
    return column == kCheckValueColumn && field_at(row) && records().find(id_);
  }
  // editable is checked again, so an edit for a bad row or a deleted record is dropped rather than
  // passed on.
  void edit_cell(int row, int column, const std::string& text) override {
    if (editable(row, column)) corrections_.correct(id_, field_at(row)->member, text);
  }

  void rows_about_to_be_inserted(int, int) override {}
  // An insertion shifts positions and the total, so only the heading is refreshed.
  void rows_inserted() override { table_changed_(); }
  void rows_about_to_be_removed(int, int) override {}
  // A removal may take this record or shift its position, which the findings are looked up by, so
  // every row and the heading are redone.
  void rows_removed() override { repaint(); }
  // Only a change covering this record's current position repaints. A gone record's position of -1
  // lies outside any range of real rows.
  void rows_changed(int first, int last) override {
    const int position = records().position_of(id_);
    if (position >= first && position <= last) repaint();
  }
  void about_to_reset() override {}
  void reset() override { repaint(); }

 private:
  // Returns null for rows outside 0..kRecordFieldCount-1, and every caller checks for that.
  static const RecordField* field_at(int row) {
    if (row < 0 || row >= kRecordFieldCount) return nullptr;
    return &record_fields()[static_cast<std::size_t>(row)];
  }
  // Findings are looked up by the record's current table position, not by its id.
  std::string problems(const RecordField& field) const {
    return field_problems(records().position_of(id_), field.member);
  }
  // Tells the list that every form row changed, then refreshes the heading and reasons through the
  // callback.
  void repaint() {
    notify([](ui::TableListener& l) { l.rows_changed(0, kRecordFieldCount - 1); });
    table_changed_();
  }

  RecordCorrections& corrections_;
  std::function<void()> table_changed_;
  RecordId id_ = 0;
};

// The form's callback is show_heading, so a notice that repaints the form also refreshes the
// heading and the reason label.
CheckWindow::CheckWindow(ui::Window& main_window, RecordCorrections& corrections)
    : main_window_(main_window),
      corrections_(corrections),
      form_(std::make_unique<CheckForm>(corrections, [this] { show_heading(); })),
      window_(std::make_unique<ui::Window>(check_window_layout(), main_window)) {
  window_->show_table(列表_核对, *form_);
  window_->set_columns(列表_核对,
                       {{"项目", 90}, {"内容", 220, "88888888888888888X"}, {"核对", 170}});
  route_events();
}

CheckWindow::~CheckWindow() = default;

void CheckWindow::route_events() {
  ui::Window& window = *window_;
  window.on_selection_changed(列表_核对, [this] { show_current_field(); });
  window.on_key(ui::key_page_down, [this] { show_next_to_check(); });
  window.on_shortcut("Ctrl+Z", [this] { corrections_.undo(); });
  window.on_shortcut("Ctrl+Shift+Z", [this] { corrections_.redo(); });
  // A correction typed but not yet saved with Enter is kept, not lost.
  window.on_close_request([this] {
    window_->finish_editing(列表_核对);
    return true;
  });
}

RecordId CheckWindow::record() const { return form_->record(); }

// The open edit is committed against the record it was typed for before the form switches away
// from it.
void CheckWindow::show_record(RecordId id) {
  window_->finish_editing(列表_核对);
  form_->show(id);
  window_->set_text(标签_核对状态, "");
  show_pictures();
  window_->select_cell(列表_核对, 0, kCheckValueColumn);
  show_current_field();
  show_heading();
  main_window_.select_row(超级列表框1, records().position_of(id));
  // The window is centred only when it is hidden; a visible window keeps its place.
  if (!window_->is_visible()) window_->show_centred();
}

bool CheckWindow::show_next_to_check() {
  const int count = records().size();
  const int here = records().position_of(record());
  // A record that is gone (-1) is followed by the first.
  for (int step = 1; step <= count; ++step) {
    // With 5 records and this one at position 3, the steps visit 4, 0, 1, 2, 3, and 3 is skipped
    // as here. With here = -1 the steps visit 0 to 4. With no records the loop never runs.
    const int position = (here + step) % count;
    if (position == here || !record_needs_checking(position)) continue;
    show_record(*records().id_at(position));
    return true;
  }
  window_->finish_editing(列表_核对);
  window_->set_text(标签_核对状态, "没有其他需要核对的记录了。");
  return false;
}

// Both pictures are kept so that show_current_field can redraw the boxes without fetching them
// again; a missing side clears its picture box.
void CheckWindow::show_pictures() {
  const std::vector<RecordPicture> pictures = records().pictures(record());
  front_ = picture_of_side(pictures, CardSide::front);
  back_ = picture_of_side(pictures, CardSide::back);
  window_->set_picture(图片框_头像面, front_ ? front_->bytes : std::string());
  window_->set_picture(图片框_国徽面, back_ ? back_->bytes : std::string());
}

// Every field's box on its side's card, the current field's drawn stronger.
void CheckWindow::show_current_field() {
  // With no valid row, current is null.
  const int row = window_->current_cell(列表_核对).first;
  const FieldMember current = row >= 0 && row < kRecordFieldCount
                                  ? record_fields()[static_cast<std::size_t>(row)].member
                                  : nullptr;
  const auto marks = [current](const std::optional<RecordPicture>& picture, CardSide side) {
    std::vector<ui::PictureMark> shown;
    if (!picture) return shown;
    for (auto [member, mark] : field_boxes(*picture, side)) {
      mark.highlighted = member == current;
      shown.push_back(mark);
    }
    return shown;
  };
  window_->set_picture_marks(图片框_头像面, marks(front_, CardSide::front));
  window_->set_picture_marks(图片框_国徽面, marks(back_, CardSide::back));
  show_reasons();
}

// The findings shown are the value cell's warning, prefixed with the field title and a colon, with
// CRLF turned into plain newlines. When there are no findings, the label is emptied.
void CheckWindow::show_reasons() {
  const int row = window_->current_cell(列表_核对).first;
  const std::string reasons = window_->cell_warning(列表_核对, row, kCheckValueColumn);
  window_->set_text(标签_核对原因, reasons.empty()
                                       ? std::string()
                                       : window_->cell(列表_核对, row, 0) + "：\n" +
                                             text::replace_pairs(reasons, {{"\r\n", "\n"}}));
}

// This also runs on every repaint, so the row number follows insertions and removals above this
// record. Position 0 reads as row 1.
void CheckWindow::show_heading() {
  show_reasons();
  const int position = records().position_of(record());
  if (position < 0) {
    window_->set_text(标签_核对记录, "这条记录已从表格中删除。");
    return;
  }
  const IdCardRecord& shown = *records().at(position);
  window_->set_text(标签_核对记录, "第 " + std::to_string(position + 1) + " 行（序号 " +
                                       shown.seq_no + "），共 " + std::to_string(records().size()) +
                                       " 行");
}

}  // namespace shell
