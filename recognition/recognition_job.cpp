#include "recognition/recognition_job.h"

#include <atomic>
#include <mutex>

#include "http/web_request.h"
#include "json/script_json.h"
#include "platform/thread.h"
#include "recognition/ocr_errors.h"
#include "recognition/ocr_service.h"
#include "recognition/reencode_image.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"
#include "text/base64.h"
#include "text/url_encode.h"

namespace recognition {
namespace {

std::atomic<int> g_running_jobs{0};

// The row is cut from the text the job has just written into the one result
// box: two answers arriving together must not interleave there, or each row
// gets the other's lines. Only job threads take it, never the UI thread, so
// their blocking UI calls under it cannot deadlock.
std::mutex g_result_box;

constexpr int kJpegFormat = 2;
constexpr const char* kHint = "请对照图片核对以下文字信息，如需修改，请右击该项，选择修改选中项。";
constexpr const char* kFrontKeys[] = {"姓名", "性别", "民族", "出生", "住址", "公民身份号码"};
constexpr const char* kBackKeys[] = {"签发机关", "签发日期", "失效日期"};

std::string encoded_picture(const std::string& picture) {
  std::string jpeg;
  reencode_image(picture, kJpegFormat, jpeg);
  return text::url_encode(text::base64_encode(jpeg), true, true);
}

// The form body and URL for the mode and side chosen now, not when the job
// started.
struct OcrRequest {
  std::string url;
  std::string body;
};

OcrRequest build_request(ui::Window& window, const std::string& token, const std::string& image) {
  if (window.checked(shell::高精识别单选框)) {
    const char* side = window.checked(shell::个人头像单选框) ? "front" : "back";
    return {ocr_url(OCR_IDCARD_PATH),
            "access_token=" + token + "&image=" + image + "&id_card_side=" + side};
  }
  return {ocr_url(OCR_GENERAL_PATH), "access_token=" + token + "&image=" + image};
}

// Whether the parsed answer is a JSON object: a bare array, number or string
// is no result of the service, however it parsed.
bool is_json_object(const std::string& answer) {
  const std::size_t first = answer.find_first_not_of(" \t\r\n");
  return first != std::string::npos && answer[first] == '{';
}

// What to tell the user when the answer is not a result. Nothing when it is
// one: an answer whose error_code is listed gets its fixed message, and no
// answer at all, an answer that is not a JSON object (an empty body
// included), or one that carries an unlisted code is never passed off as an
// empty success.
std::optional<std::string> failure_message(bool answered, const std::string& answer, bool parsed,
                                           const json::ScriptJson& document) {
  if (!answered) return std::string(OCR_ERROR_PREFIX) + "无法连接识别服务，请检查网络连接后重试。";
  if (!parsed || !is_json_object(answer))
    return std::string(OCR_ERROR_PREFIX) + "识别服务返回了无法识别的结果。";
  const std::string code = document.get_text("error_code");
  if (auto message = ocr_error_message(code)) return message;
  if (code.empty()) return std::nullopt;
  const std::string service_message = document.get_text("error_msg");
  if (!service_message.empty()) return std::string(OCR_ERROR_PREFIX) + service_message;
  return std::string(OCR_ERROR_PREFIX) + "识别服务返回了错误码" + code;
}

void append_labelled_fields(ui::Window& window, const json::ScriptJson& document,
                            const auto& keys) {
  for (const char* key : keys) {
    const std::string value = document.get_text(std::string("['words_result'].") + key + ".words");
    window.append_text(shell::编辑框_识别结果, std::string(key) + "：" + value + "\r\n");
  }
}

void file_precise_result(ui::Window& window, const json::ScriptJson& document) {
  if (window.checked(shell::个人头像单选框)) {
    append_labelled_fields(window, document, kFrontKeys);
    shell::add_record_row(window, shell::ResultTextLayout::labelled);
  }
  if (window.checked(shell::国徽单选框)) {
    append_labelled_fields(window, document, kBackKeys);
    shell::complete_record_row(window, shell::ResultTextLayout::labelled);
  }
}

void file_general_result(ui::Window& window, const json::ScriptJson& document) {
  const int lines = document.count("words_result");
  for (int i = 0; i < lines; ++i) {
    const std::string line = document.get_text("words_result[" + std::to_string(i) + "].words");
    window.append_text(shell::编辑框_识别结果, line + "\r\n");
  }
  if (window.checked(shell::个人头像单选框)) {
    shell::add_record_row(window, shell::ResultTextLayout::ocr_lines);
  }
  if (window.checked(shell::国徽单选框)) {
    shell::complete_record_row(window, shell::ResultTextLayout::ocr_lines);
  }
}

}  // namespace

void start_recognition(ui::Window& main_window) {
  ui::Window* window = &main_window;
  ++g_running_jobs;  // counted from the start, so a waiting test never misses it
  platform::start_thread([window] {
    recognize_current_image(*window);
    --g_running_jobs;
  });
}

int running_recognitions() { return g_running_jobs.load(); }

void recognize_current_image(ui::Window& window) {
  json::ScriptJson document;
  {
    // Under the filing lock too: the status line must not land between
    // another job's lines and the row it cuts from them.
    const std::lock_guard status(g_result_box);
    window.set_text(shell::编辑框_识别结果, "系统正在识别图片文字，请您稍候……");
  }
  const std::string image = encoded_picture(window.picture(shell::图片框_图片数据));
  // The token is renewed on the UI thread when the settings change.
  std::string token;
  ui::run_on_ui_thread([&token] { token = shell::g_access_token; });
  const OcrRequest request = build_request(window, token, image);
  http::RequestArguments arguments;
  arguments.method = 1;
  arguments.body_text = request.body;
  arguments.headers = FORM_CONTENT_TYPE;
  const std::string answer = http::web_request_text(request.url, arguments);
  // An answer has a status line even when its body is empty.
  const bool answered = arguments.raw_headers.starts_with("HTTP/");
  const bool parsed = document.parse(answer);
  const std::lock_guard filing(g_result_box);
  if (auto message = failure_message(answered, answer, parsed, document)) {
    window.set_text(shell::编辑框_识别结果, *message);
    document.destroy();
    return;
  }
  window.set_text(shell::编辑框_识别结果, kHint);
  window.append_text(shell::编辑框_识别结果, "\r\n\r\n");
  if (window.checked(shell::高精识别单选框)) {
    file_precise_result(window, document);
  } else {
    file_general_result(window, document);
  }
  shell::show_selected_record(window);
  document.destroy();
}

}  // namespace recognition
