#include "recognition/batch_recognition.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "recognition/batch_pictures.h"
#include "recognition/file_intake.h"
#include "recognition/ocr_errors.h"
#include "recognition/picture_sides.h"
#include "recognition/recognition_job.h"
#include "recognition/side_pairing.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_checks.h"
#include "shell/record_fields.h"
#include "shell/records_table.h"
#include "text/marker_text.h"

namespace recognition {
namespace {

struct FailedFile {
  std::string path;
  std::string reason;  // program text
};

// One batch. Touched on the UI thread only: workers get a snapshot and hand
// their outcome back through a queued call.
struct Batch {
  ui::Window* window = nullptr;
  std::weak_ptr<const void> window_open;
  bool precise = false;
  std::vector<std::string> pictures;
  // The bytes of pictures held in memory, by index; a path is read instead
  // where there are none.
  std::vector<std::string> held;
  std::string note;  // heads the summary
  // Each picture's sides once read. Fronts and pages are filed in name order
  // as they are read, so that a batch cut short keeps them; backs wait until
  // every picture sent has been read, since a back may belong to a front
  // read before or after it.
  std::vector<std::optional<PictureSides>> read;
  std::vector<std::optional<shell::RecordId>> filed;  // by picture: its record, once filed
  std::size_t next_to_send = 0;
  std::size_t next_to_file = 0;
  int in_flight = 0;
  bool stopping = false;
  int complete = 0;
  std::vector<FailedFile> half;  // a file of each half record and the side it lacks
  int skipped = 0;
  std::vector<FailedFile> failed;
  std::vector<std::string> blurred;
};

std::shared_ptr<Batch>& current_batch() {
  static std::shared_ptr<Batch> batch;
  return batch;
}

std::string shown_name(const std::string& path) {
  return platform::utf8_to_gb18030(file_name_of(path));
}

// While the correction button is enabled the result box may hold a record
// the clerk is editing; the batch must not write over it, or the correction
// would read the batch's lines instead.
bool result_box_free(const ui::Window& window) { return window.disabled(shell::手工修改按钮); }

void show_progress(Batch& batch, const std::string& text) {
  if (result_box_free(*batch.window)) batch.window->set_text(shell::编辑框_识别结果, text);
}

// A failure message on one line, without the prefix every message shares.
std::string failure_reason(const std::string& message) {
  std::string reason = message;
  if (reason.starts_with(OCR_ERROR_PREFIX)) reason.erase(0, std::string(OCR_ERROR_PREFIX).size());
  return text::replace_pairs(reason, {{"\r\n", " "}});
}

std::string named_list(std::vector<FailedFile> files) {
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return natural_name_less(file_name_of(a.path), file_name_of(b.path));
  });
  std::string text;
  for (const FailedFile& file : files) text += "\r\n" + shown_name(file.path) + "：" + file.reason;
  return text;
}

std::string summary_text(const Batch& batch) {
  const int failed = static_cast<int>(batch.failed.size());
  const std::size_t unsent = batch.pictures.size() - batch.next_to_send;
  const std::string counts = "完整记录 " + std::to_string(batch.complete) + " 条，只有一面 " +
                             std::to_string(batch.half.size()) + " 条，失败 " +
                             std::to_string(failed) + " 张";
  std::string text;
  if (batch.pictures.empty() && batch.failed.empty()) {
    text = "没有找到可以识别的图片（.jpg 或 .png）。";
  } else if (batch.stopping && unsent > 0) {
    text = "批量识别已停止：" + counts + "，未识别 " + std::to_string(unsent) + " 张。";
  } else {
    text = "批量识别完成：" + counts + "。";
  }
  if (!batch.note.empty()) text = batch.note + "\r\n" + text;
  if (!batch.failed.empty()) text += "\r\n\r\n失败的文件：" + named_list(batch.failed);
  if (!batch.half.empty()) text += "\r\n\r\n只有一面的记录：" + named_list(batch.half);
  if (!batch.blurred.empty()) {
    text += "\r\n\r\n图片较模糊，请仔细核对：";
    for (const std::string& path : batch.blurred) text += "\r\n" + shown_name(path);
  }
  if (batch.skipped > 0) {
    text += "\r\n\r\n另有 " + std::to_string(batch.skipped) +
            " 个文件不是 .jpg 或 .png 图片，没有识别。";
  }
  return text;
}

// The picture a record keeps from one reading; a page serves as both sides.
shell::RecordPicture picture_of(const Batch& batch, std::size_t index) {
  const SideReading::Kind kind = batch.read[index]->reading.kind;
  const shell::PictureSide side = kind == SideReading::Kind::page   ? shell::PictureSide::both
                                  : kind == SideReading::Kind::back ? shell::PictureSide::back
                                                                    : shell::PictureSide::front;
  return {side, batch.read[index]->picture, batch.read[index]->field_boxes};
}

// A page whose two sides the cards themselves do not contradict is one
// person's record as soon as it is read.
bool is_whole_page(const SideReading& reading) {
  return reading.kind == SideReading::Kind::page &&
         !shell::compare_sides(reading.fields, reading.fields).contradicted;
}

// Files the fronts and pages read whose turn has come, in name order.
void file_in_order(Batch& batch) {
  while (batch.next_to_file < batch.next_to_send && batch.read[batch.next_to_file]) {
    const std::size_t index = batch.next_to_file++;
    const SideReading& reading = batch.read[index]->reading;
    if (reading.kind != SideReading::Kind::front && !is_whole_page(reading)) continue;
    shell::IdCardRecord record = reading.fields;
    if (reading.kind == SideReading::Kind::front) shell::clear_side(record, shell::CardSide::back);
    batch.filed[index] =
        shell::append_record_row(*batch.window, record, {picture_of(batch, index)});
  }
}

// Every picture sent has been read: the sides are paired; the backs complete
// the fronts filed already or become rows of their own, and fronts left
// without a back are flagged. The clerk's selection stays where it is.
void file_records(Batch& batch) {
  std::vector<SideReading> readings(batch.pictures.size());
  for (std::size_t i = 0; i < batch.read.size(); ++i) {
    if (!batch.read[i]) continue;
    const PictureSides& sides = *batch.read[i];
    readings[i] = sides.reading;
    if (sides.reading.kind == SideReading::Kind::none)
      batch.failed.push_back({batch.pictures[i], failure_reason(sides.failure)});
    else if (sides.blurred)
      batch.blurred.push_back(batch.pictures[i]);
  }
  ui::Window& window = *batch.window;
  for (const PairedRecord& paired : pair_sides(readings)) {
    const std::size_t first = paired.pictures.front();
    const bool front_filed = batch.filed[first] && readings[first].kind == SideReading::Kind::front;
    bool filed = false;
    if (batch.filed[first] && readings[first].kind == SideReading::Kind::page) {
      filed = true;  // a whole page, filed when read
    } else if (front_filed && paired.complete) {
      const std::size_t back = paired.pictures.back();
      filed = shell::complete_record_row(window, *batch.filed[first], paired.record,
                                         {picture_of(batch, back)});
    } else if (front_filed) {
      filed =
          !paired.record.no_back_in_batch || shell::flag_missing_back(window, *batch.filed[first]);
    }
    // A record the clerk deleted meanwhile: its back comes back on a row of
    // its own rather than being lost.
    if (!filed) {
      std::vector<shell::RecordPicture> pictures;
      for (std::size_t index : paired.pictures) {
        if (!(front_filed && index == first)) pictures.push_back(picture_of(batch, index));
      }
      shell::IdCardRecord record = paired.record;
      if (front_filed) shell::clear_side(record, shell::CardSide::front);
      shell::append_record_row(window, record, std::move(pictures));
    }
    if (paired.complete) {
      ++batch.complete;
    } else {
      const bool front = !paired.record.name.empty() || !paired.record.id_number.empty() ||
                         !paired.record.address.empty() || !paired.record.birth_date.empty() ||
                         !paired.record.sex.empty() || !paired.record.ethnicity.empty();
      batch.half.push_back({batch.pictures[first], front ? "缺少国徽面" : "缺少头像面"});
    }
  }
}

void finish(const std::shared_ptr<Batch>& batch) {
  if (current_batch() == batch) current_batch().reset();
  file_records(*batch);
  const std::string summary = summary_text(*batch);
  // The clerk is editing a record in the result box: the summary comes in a
  // box of its own rather than over the edit.
  if (result_box_free(*batch->window)) {
    batch->window->set_text(shell::编辑框_识别结果, summary);
  } else {
    ui::message_box(summary, ui::MessageButtons::ok);
  }
}

void send_more(const std::shared_ptr<Batch>& batch);

void on_answer(const std::shared_ptr<Batch>& batch, std::size_t index, PictureSides sides) {
  --batch->in_flight;
  if (!batch->window_open.lock()) {
    if (current_batch() == batch) current_batch().reset();
    return;
  }
  if (sides.renewed_token) shell::g_access_token = *sides.renewed_token;
  batch->read[index] = std::move(sides);
  file_in_order(*batch);
  send_more(batch);
}

void send_more(const std::shared_ptr<Batch>& batch) {
  const std::size_t total = batch->pictures.size();
  while (!batch->stopping && batch->in_flight < BATCH_PICTURES_IN_FLIGHT &&
         batch->next_to_send < total) {
    const std::size_t index = batch->next_to_send++;
    const std::string& path = batch->pictures[index];
    const std::optional<std::string> picture =
        index < batch->held.size() && !batch->held[index].empty()
            ? std::optional<std::string>(std::move(batch->held[index]))
            : platform::read_whole_file(path);
    if (!picture) {
      PictureSides unreadable;
      unreadable.failure = "无法读取文件";
      batch->read[index] = std::move(unreadable);
      file_in_order(*batch);
      continue;
    }
    RecognitionSnapshot snapshot;
    snapshot.picture = *picture;
    snapshot.precise = batch->precise;
    snapshot.access_token = shell::g_access_token;
    snapshot.fit_to_size_limit = picture->size() > MAX_PICTURE_FILE_BYTES;
    batch->window->set_picture(shell::图片框_图片数据, snapshot.picture);
    show_progress(*batch, batch_progress_text(index + 1, total, shown_name(path)));
    ++batch->in_flight;
    // Every answer comes back, also after the window has closed: on_answer
    // then ends the batch, so that none stays current without a window.
    platform::run_in_background(
        [snapshot] { return read_picture_sides(snapshot); },
        [batch, index](PictureSides sides) { on_answer(batch, index, std::move(sides)); });
  }
  if (batch->in_flight == 0 && (batch->stopping || batch->next_to_send == total)) finish(batch);
}

}  // namespace

std::string batch_progress_text(std::size_t number, std::size_t total, const std::string& name) {
  return "正在批量识别 " + std::to_string(number) + "/" + std::to_string(total) + "：" + name;
}

void start_batch_recognition(ui::Window& main_window, const std::vector<std::string>& paths) {
  if (current_batch()) {
    if (result_box_free(main_window)) {
      main_window.set_text(
          shell::编辑框_识别结果,
          "批量识别正在进行，请等它完成，或在表格的右键菜单中选择“停止批量识别”。");
    }
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->window = &main_window;
  batch->window_open = main_window.lifetime();
  // The mode as it is now: switching it during the batch does not change
  // how its pictures are read. The side is read from each picture.
  batch->precise = main_window.checked(shell::高精识别单选框);
  BatchPictures found = collect_batch_pictures(paths);
  batch->pictures = std::move(found.pictures);
  batch->read.resize(batch->pictures.size());
  batch->filed.resize(batch->pictures.size());
  batch->skipped = found.skipped;
  for (RefusedFile& refused : found.refused)
    batch->failed.push_back({std::move(refused.path), std::move(refused.reason)});
  current_batch() = batch;
  send_more(batch);
}

void start_batch_of_pictures(ui::Window& main_window, std::vector<HeldPicture> pictures,
                             const std::string& note) {
  std::shared_ptr<Batch> batch = current_batch();
  const bool joining = batch && !batch->stopping;
  if (!joining) {
    batch = std::make_shared<Batch>();
    batch->window = &main_window;
    batch->window_open = main_window.lifetime();
    batch->precise = main_window.checked(shell::高精识别单选框);
  }
  if (!note.empty()) batch->note = batch->note.empty() ? note : batch->note + "\r\n" + note;
  batch->held.resize(batch->pictures.size());
  for (HeldPicture& picture : pictures) {
    batch->pictures.push_back(std::move(picture.name));
    batch->held.push_back(std::move(picture.bytes));
  }
  batch->read.resize(batch->pictures.size());
  batch->filed.resize(batch->pictures.size());
  // A stopping batch ends on its own; this one goes on beside it.
  if (!joining) current_batch() = batch;
  send_more(batch);
}

void choose_and_start_batch(ui::Window& main_window) {
  const std::vector<std::string> chosen = ui::choose_files_or_folder("批量识别");
  if (!chosen.empty()) start_batch_recognition(main_window, chosen);
}

void stop_batch_recognition() {
  const std::shared_ptr<Batch> batch = current_batch();
  if (!batch || batch->stopping) return;
  batch->stopping = true;
  if (batch->in_flight == 0) {
    finish(batch);
  } else {
    show_progress(*batch, "正在停止批量识别，等待识别中的图片……");
  }
}

bool batch_recognition_running() { return current_batch() != nullptr; }

}  // namespace recognition
