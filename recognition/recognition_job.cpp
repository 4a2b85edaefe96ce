#include "recognition/recognition_job.h"

#include <atomic>

#include "http/web_request.h"
#include "json/script_json.h"
#include "platform/thread.h"
#include "recognition/access_token.h"
#include "recognition/field_boxes.h"
#include "recognition/file_intake.h"
#include "recognition/local_service.h"
#include "recognition/ocr_errors.h"
#include "recognition/ocr_service.h"
#include "recognition/printed_side.h"
#include "recognition/reencode_image.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_fields.h"
#include "shell/records_table.h"
#include "text/base64.h"
#include "text/marker_text.h"
#include "text/url_encode.h"

namespace recognition {
namespace {

std::atomic<int> g_running_jobs{0};

constexpr const char* kStatusLine = "系统正在识别图片文字，请您稍候……";
constexpr const char* kBlurredNote = "图片较模糊，请仔细核对。";
constexpr const char* kOtherSide = "图片是身份证的另一面，请选择正确的选面后重试。";
constexpr const char* kNoCard = "图片中没有身份证。";
constexpr const char* kHint = "请对照图片核对以下文字信息，如需修改，请右击该项，选择修改选中项。";

using Kind = RecognitionOutcome::Kind;

// The service's answer as the transport saw it.
struct OcrAnswer {
  std::string text;
  bool complete = false;  // read to its end
  int status = 0;
};

OcrAnswer post_picture(const RecognitionSnapshot& snapshot, const std::string& token,
                       const std::string& image) {
  http::RequestArguments arguments;
  arguments.method = 1;
  arguments.headers = FORM_CONTENT_TYPE;
  // Both operations give each character's probability on request: the
  // record keeps each field's lowest, so that doubtful fields are marked.
  arguments.body_text = "access_token=" + token + "&image=" + image + "&probability=true";
  std::string url = ocr_url(OCR_GENERAL_PATH);
  if (snapshot.precise) {
    url = ocr_url(OCR_IDCARD_PATH);
    arguments.body_text +=
        snapshot.side == SideChoice::front ? "&id_card_side=front" : "&id_card_side=back";
  }
  OcrAnswer answer;
  // Left without a proxy, as the text wrapper leaves it: a direct connection.
  arguments.proxy.emplace();
  const std::string bytes = http::web_request(url, arguments);
  // Decoding ends the text at a NUL byte, which would pass off the part
  // before it as the whole answer: such an answer is no result at all.
  if (bytes.find('\0') == std::string::npos) answer.text = http::utf8_to_gbk(bytes);
  answer.complete = arguments.complete;
  answer.status = arguments.status;
  return answer;
}

// Whether the answer is a JSON object: a bare array, number or string is no
// result of the service, however it parsed.
bool is_json_object(const std::string& answer) {
  const std::size_t first = answer.find_first_not_of(" \t\r\n");
  return first != std::string::npos && answer[first] == '{';
}

bool token_expired(const std::string& code) { return code == "110" || code == "111"; }

RecognitionOutcome failure(std::string message) {
  RecognitionOutcome outcome;
  outcome.kind = Kind::failure;
  outcome.message = std::move(message);
  return outcome;
}

std::string cause(const std::string& text) { return std::string(OCR_ERROR_PREFIX) + text; }

std::string without_line_breaks(const std::string& value) {
  return text::replace_pairs(value, {{"\r\n", ""}});
}

// What to tell the user when the answer is not a result; nothing when it is
// one. Only a whole answer counts; a listed error code keeps its message
// whatever the status; any other answer outside 2xx, an answer that is not a
// JSON object, an unlisted code and a result without its words are never
// passed off as an empty success.
std::optional<std::string> failure_message(const OcrAnswer& answer, bool parsed,
                                           const json::ScriptJson& document, bool precise) {
  if (!answer.complete) return cause("无法连接识别服务，请检查网络连接后重试。");
  const std::string code = parsed ? document.get_text("error_code") : std::string();
  if (auto message = ocr_error_message(code)) return message;
  if (answer.status < 200 || answer.status > 299)
    return cause("识别服务返回了错误（HTTP 状态码 " + std::to_string(answer.status) + "）。");
  if (!parsed) return cause("识别服务返回了无法识别的结果。");
  if (!code.empty()) {
    const std::string service_message = document.get_text("error_msg");
    if (!service_message.empty()) return cause(service_message);
    return cause("识别服务返回了错误码" + code);
  }
  const json::JsonKind words = document.kind_of("words_result");
  if (words != (precise ? json::JsonKind::object : json::JsonKind::array))
    return cause("识别服务返回了无法识别的结果。");
  return std::nullopt;
}

// The lowest character probability at `path` (an answer's "probability"
// member); none when the answer gives none. A figure outside 0 to 1 is no
// probability and is not believed either way.
std::optional<double> answered_figure(const json::ScriptJson& document, const std::string& path) {
  if (document.kind_of(path + ".min") != json::JsonKind::number) return std::nullopt;
  const double figure = document.get_number(path + ".min");
  if (!(figure >= 0.0 && figure <= 1.0)) return std::nullopt;
  return figure;
}

// The fields of one side in the identity-card answer, line breaks removed,
// with the lowest probability of each where the answer gives it.
shell::IdCardRecord answered_fields(const json::ScriptJson& document, shell::CardSide side) {
  shell::IdCardRecord fields;
  for (const shell::RecordField& field : shell::record_fields()) {
    if (field.side != side) continue;
    const std::string at = "words_result." + std::string(field.answer_key);
    fields.*field.member = without_line_breaks(document.get_text(at + ".words"));
    fields.lowest_probability.*field.lowest_probability =
        answered_figure(document, at + ".probability");
  }
  return fields;
}

// The identity-card operation: one labelled line per field of the side.
RecognitionOutcome precise_result(const json::ScriptJson& document,
                                  const RecognitionSnapshot& snapshot, const PictureSizes& sizes) {
  RecognitionOutcome outcome;
  if (snapshot.side == SideChoice::none) {
    outcome.kind = Kind::lines_only;
    return outcome;
  }
  const shell::CardSide side =
      snapshot.side == SideChoice::front ? shell::CardSide::front : shell::CardSide::back;
  outcome.kind = side == shell::CardSide::front ? Kind::front_side : Kind::back_side;
  for (const shell::RecordField& field : shell::record_fields()) {
    if (field.side != side) continue;
    const std::string value =
        document.get_text("['words_result']." + std::string(field.answer_key) + ".words");
    outcome.lines.push_back(std::string(field.label) + value);
  }
  outcome.fields = answered_fields(document, side);
  outcome.picture.field_boxes = answered_field_boxes(document, side, sizes);
  return outcome;
}

// General text: the printed lines, and the chosen side's fields cut from
// them. The captions tell which side the picture shows: the other side, or
// no card at all, files nothing.
RecognitionOutcome general_result(const json::ScriptJson& document,
                                  const RecognitionSnapshot& snapshot) {
  RecognitionOutcome outcome;
  const int count = document.count("words_result");
  for (int i = 0; i < count; ++i) {
    const std::string at = "words_result[" + std::to_string(i) + "]";
    outcome.lines.push_back(document.get_text(at + ".words"));
    outcome.line_figures.push_back(answered_figure(document, at + ".probability"));
  }
  if (snapshot.side == SideChoice::none) {
    outcome.kind = Kind::lines_only;
    return outcome;
  }
  const PrintedCard card = read_printed_card(outcome.lines, outcome.line_figures);
  if (!card.front && !card.back) return failure(cause(kNoCard));
  const bool front = snapshot.side == SideChoice::front;
  if (!(front ? card.front : card.back)) return failure(cause(kOtherSide));
  outcome.kind = front ? Kind::front_side : Kind::back_side;
  shell::copy_side(outcome.fields, card.fields,
                   front ? shell::CardSide::front : shell::CardSide::back);
  return outcome;
}

// A record with not one field read is no record: filed, it would be an empty
// row passed off as a reading.
bool no_field_read(const RecognitionOutcome& outcome) {
  if (outcome.kind == Kind::front_side) return !has_front_fields(outcome.fields);
  if (outcome.kind == Kind::back_side) return !has_back_fields(outcome.fields);
  return false;
}

// The identity-card operation answers normally for pictures it could not
// read as the side asked for, and says why in image_status; such an answer
// has no fields to file. A blurred card is read, filed and flagged. An answer
// without image_status (older services) is read as before.
std::optional<std::string> image_status_failure(const std::string& status) {
  if (status.empty() || status == "normal" || status == "blurred") return std::nullopt;
  if (status == "reversed_side") return cause(kOtherSide);
  if (status == "non_idcard") return cause(kNoCard);
  return cause("图片无法识别（" + status + "）。");
}

RecognitionOutcome read_answer(const OcrAnswer& answer, const RecognitionSnapshot& snapshot,
                               const PictureSizes& sizes) {
  json::ScriptJson document;
  const bool parsed = document.parse(answer.text) && is_json_object(answer.text);
  if (auto message = failure_message(answer, parsed, document, snapshot.precise))
    return failure(std::move(*message));
  const std::string image_status = snapshot.precise ? document.get_text("image_status") : "";
  // A picture too blurred for any field to be read is to be taken again; filed,
  // it would be an empty record.
  if (image_status == "blurred" && document.count("words_result") == 0) {
    RecognitionOutcome refused = failure(cause("图片太模糊，无法识别，请重新拍摄。"));
    refused.image_status = image_status;
    return refused;
  }
  if (auto message = image_status_failure(image_status)) {
    RecognitionOutcome refused = failure(std::move(*message));
    refused.image_status = image_status;
    // The service may have read the side the picture does show; a batch,
    // which reads each picture as it is, takes those fields.
    if (image_status == "reversed_side" && snapshot.side != SideChoice::none) {
      const shell::CardSide shown =
          snapshot.side == SideChoice::front ? shell::CardSide::back : shell::CardSide::front;
      refused.fields = answered_fields(document, shown);
      refused.picture.field_boxes = answered_field_boxes(document, shown, sizes);
    }
    return refused;
  }
  RecognitionOutcome outcome = snapshot.precise ? precise_result(document, snapshot, sizes)
                                                : general_result(document, snapshot);
  if (outcome.kind == Kind::failure) return outcome;
  if (no_field_read(outcome))
    return failure(cause("没有读出身份证上的任何文字，请重新拍摄或扫描。"));
  if (outcome.kind == Kind::back_side) outcome.record_to_complete = snapshot.record_to_complete;
  outcome.image_status = image_status;
  outcome.other_side_found =
      snapshot.precise && document.kind_of("other_side_card") == json::JsonKind::object;
  return outcome;
}

// Boxes are kept only where the kept picture's size is known; a picture sent
// at its own size (the common case) needs no scaling.
PictureSizes sizes_of(const std::string& kept, const std::string& sent) {
  const std::optional<platform::PictureSize> kept_size = platform::shown_size(kept);
  if (!kept_size) return {};
  return {*kept_size, platform::shown_size(sent).value_or(*kept_size)};
}

std::string answer_code(const OcrAnswer& answer) {
  json::ScriptJson document;
  if (!answer.complete || !document.parse(answer.text)) return {};
  return document.get_text("error_code");
}

}  // namespace

RecognitionSnapshot take_recognition_snapshot(const ui::Window& window) {
  RecognitionSnapshot snapshot;
  snapshot.picture = window.picture(shell::图片框_图片数据);
  snapshot.precise = window.checked(shell::高精识别单选框);
  if (window.checked(shell::个人头像单选框)) {
    snapshot.side = SideChoice::front;
  } else if (window.checked(shell::国徽单选框)) {
    snapshot.side = SideChoice::back;
    snapshot.record_to_complete = shell::selected_record(window);
  } else {
    snapshot.side = SideChoice::none;
  }
  snapshot.access_token = shell::g_access_token;
  return snapshot;
}

RecognitionOutcome recognise(const RecognitionSnapshot& snapshot) {
  std::string sent;
  if (snapshot.fit_to_size_limit && snapshot.picture.size() > MAX_PICTURE_FILE_BYTES) {
    // Already JPEG and within the limit: encoded as it is, not once more.
    const std::optional<std::string> fitted =
        shrink_picture(snapshot.picture, MAX_PICTURE_FILE_BYTES);
    if (!fitted)
      return failure(
          cause("图片大于400KB，且无法缩小到400KB以内（不是完整的图片，或缩小后"
                "字迹无法辨认），请换一张图片。"));
    sent = *fitted;
  } else {
    reencode_image(snapshot.picture, FORMAT_JPEG, sent);
  }
  const std::string image = text::url_encode(text::base64_encode(sent), true, true);
  const PictureSizes sizes = sizes_of(snapshot.picture, sent);
  std::optional<std::string> renewed_token;
  const int service_starts = local_service_status().starts;
  OcrAnswer answer = post_picture(snapshot, snapshot.access_token, image);
  // The bundled service died under this request: once it has been started
  // again, the picture is sent once more rather than lost to the clerk.
  if (!answer.complete && local_service_came_back(ocr_base_url(), service_starts))
    answer = post_picture(snapshot, snapshot.access_token, image);
  // A token expires during a long working day: fetch a new one once and ask
  // again; a second refusal is shown as it is.
  if (token_expired(answer_code(answer))) {
    const std::string token = request_access_token();
    if (!token.empty()) {
      renewed_token = token;
      answer = post_picture(snapshot, token, image);
    }
  }
  RecognitionOutcome outcome = read_answer(answer, snapshot, sizes);
  outcome.renewed_token = renewed_token;
  if (outcome.kind == Kind::front_side || outcome.kind == Kind::back_side) {
    outcome.picture.side =
        outcome.kind == Kind::front_side ? shell::PictureSide::front : shell::PictureSide::back;
    outcome.picture.bytes = snapshot.picture;
  }
  return outcome;
}

void apply_recognition_outcome(ui::Window& window, const RecognitionOutcome& outcome) {
  if (outcome.renewed_token) shell::g_access_token = *outcome.renewed_token;
  if (outcome.kind == Kind::failure) {
    window.set_text(shell::编辑框_识别结果, outcome.message);
    return;
  }
  const bool blurred = outcome.image_status == "blurred";
  std::string shown = std::string(kHint) + "\r\n";
  if (blurred) shown += std::string(kBlurredNote) + "\r\n";
  shown += "\r\n";
  for (const std::string& line : outcome.lines) shown += line + "\r\n";
  window.set_text(shell::编辑框_识别结果, shown);
  if (outcome.kind == Kind::front_side)
    shell::add_record_row(window, outcome.fields, pictures_of(outcome));
  if (outcome.kind == Kind::back_side && outcome.record_to_complete)
    shell::complete_record_row(window, *outcome.record_to_complete, outcome.fields,
                               pictures_of(outcome));
  shell::show_selected_record(window);
  // The selected record's text replaces the hint; the warning stays on top of
  // it, before the first label, where a correction does not read it.
  const std::string now_shown = window.text(shell::编辑框_识别结果);
  if (blurred && now_shown != shown)
    window.set_text(shell::编辑框_识别结果, std::string(kBlurredNote) + "\r\n" + now_shown);
}

void start_recognition(ui::Window& main_window, bool fit_to_size_limit) {
  RecognitionSnapshot snapshot = take_recognition_snapshot(main_window);
  snapshot.fit_to_size_limit = fit_to_size_limit;
  ui::Window* window = &main_window;
  const std::weak_ptr<const void> window_open = main_window.lifetime();
  ++g_running_jobs;  // counted from the start, so a waiting test never misses it
  // Uncounted when the outcome has been applied or dropped.
  const std::shared_ptr<void> counted(nullptr, [](void*) { --g_running_jobs; });
  // Queued like the outcome, so it comes first and whatever the caller wrote
  // just before (a dropped file's size) is seen until the job takes over.
  ui::post_to_ui_thread([window, window_open] {
    if (window_open.lock()) window->set_text(shell::编辑框_识别结果, kStatusLine);
  });
  platform::run_in_background([snapshot] { return recognise(snapshot); },
                              [window, counted](const RecognitionOutcome& outcome) {
                                apply_recognition_outcome(*window, outcome);
                              },
                              window_open);
}

int running_recognitions() { return g_running_jobs.load(); }

}  // namespace recognition
