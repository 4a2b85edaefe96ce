/*
 * Runs one scan at a time. start_scan stores a ScanControl in the shared current_scan slot, runs
 * platform::scan_pages in the background and turns each page into JPEG as it arrives. The result
 * comes back through a second callback, where scan_ended clears the slot, hands any pages to batch
 * recognition with a note, and tells the observer. cancel_scan and scan_running use the same slot,
 * so a new scan can start only after the last one's result has returned.
 */
#include "scan/scan_job.h"

#include <memory>

#include "platform/codepage.h"
#include "platform/thread.h"
#include "recognition/batch_recognition.h"
#include "scan/scanned_page.h"
#include "shell/result_box.h"

namespace scan {
namespace {

// Non-null from start_scan until the scan's result comes back, on either path of the result
// callback.
std::shared_ptr<platform::ScanControl>& current_scan() {
  static std::shared_ptr<platform::ScanControl> control;
  return control;
}

// Copied into each request in start_scan, so a change applies from the next scan on.
std::vector<std::pair<std::string, std::string>>& extra_options() {
  static std::vector<std::pair<std::string, std::string>> options;
  return options;
}

// The clerk may be editing a record in the result box; the scan must not
// write over it, and says what it has to say in a box of its own.
void tell(ui::Window& window, const std::string& text) {
  // When the result box is not free, the text goes to a separate message box with an OK button.
  if (!shell::show_message_if_free(window, text)) ui::message_box(text, ui::MessageButtons::ok);
}

// What the scanning thread hands back.
struct ScanResult {
  platform::ScanStatus status = platform::ScanStatus::good;
  std::vector<recognition::HeldPicture> pages;
  int pages_scanned = 0;
  int pages_unusable = 0;
};

void scan_ended(ui::Window& window, ScanResult result, const ScanObserver& observer) {
  // Cleared first, so scan_running is already false when recognition starts and the observer is
  // called.
  current_scan().reset();
  std::string note = scan_end_text(result.status, result.pages_scanned);
  if (result.pages_unusable > 0) {
    // The line about unusable pages joins the end text with CRLF only when both are present.
    if (!note.empty()) note += "\r\n";
    note += "有 " + std::to_string(result.pages_unusable) + " 页无法转换为图片，没有识别。";
  }
  const bool cancelled = result.status == platform::ScanStatus::cancelled;
  const bool scanned = !result.pages.empty();
  if (scanned) {
    recognition::start_batch_of_pictures(window, std::move(result.pages), note);
  } else if (!note.empty()) {
    tell(window, note);
  }
  // A cancelled scan counts as handed on even with no pages, so the observer is not given it as a
  // failure.
  if (observer.ended) observer.ended(scanned || cancelled, note);
}

}  // namespace

std::string scanning_progress_text(int page_number) {
  return "正在扫描第 " + std::to_string(page_number) + " 页…";
}

std::string scan_status_words(platform::ScanStatus status) {
  using platform::ScanStatus;
  // failed, and any value not listed, falls through to the generic message after the switch.
  switch (status) {
    case ScanStatus::good:
      return {};
    case ScanStatus::cancelled:
      return "扫描已取消。";
    case ScanStatus::no_scanner:
      return NO_SCANNER_MESSAGE;
    case ScanStatus::device_busy:
      return "扫描仪正忙（可能正被其他程序使用），请稍后再试。";
    case ScanStatus::jammed:
      return "扫描仪卡纸，请取出卡住的纸张后重试。";
    case ScanStatus::no_documents:
      return "进纸器中没有纸张，请放好要扫描的页面后重试。";
    case ScanStatus::cover_open:
      return "扫描仪的盖板没有合上，请合上后重试。";
    case ScanStatus::io_error:
      return "与扫描仪通信出错，请检查连接后重试。";
    case ScanStatus::no_memory:
      return "扫描仪内存不足，请降低分辨率后重试。";
    case ScanStatus::access_denied:
      return "没有使用这台扫描仪的权限。";
    case ScanStatus::unsupported:
      return "扫描仪不支持所选的设置，请换一种来源、分辨率或颜色后重试。";
    case ScanStatus::failed:
      break;
  }
  return "扫描仪报告了错误，请检查扫描仪后重试。";
}

std::string scan_end_text(platform::ScanStatus status, int pages_scanned) {
  // A good scan gives no text even when some pages were unusable; scan_ended adds that line
  // itself.
  if (status == platform::ScanStatus::good) return {};
  const std::string words = scan_status_words(status);
  if (pages_scanned == 0) {
    // With no pages, a cancel or a missing scanner is shown in plain words; every other status
    // gets the failure prefix.
    if (status == platform::ScanStatus::cancelled || status == platform::ScanStatus::no_scanner)
      return words;
    return "扫描失败：" + words;
  }
  const std::string kept = "已扫描的 " + std::to_string(pages_scanned) + " 页照常识别。";
  // Example: a jam after 2 pages gives the interruption prefix, the jam words, then the sentence
  // saying the 2 pages are still read.
  if (status == platform::ScanStatus::cancelled) return "扫描已取消，" + kept;
  return "扫描中断：" + words + kept;
}

bool start_scan(ui::Window& main_window, platform::ScanRequest request, ScanObserver observer) {
  // Also false in the gap between cancel_scan and the result's return.
  if (current_scan()) return false;
  const std::shared_ptr<platform::ScanControl> control = platform::make_scan_control();
  // Stored before the background work starts, so cancel_scan reaches this control at once.
  current_scan() = control;
  for (const auto& option : extra_options()) request.extra_options.push_back(option);
  ui::Window* window = &main_window;
  // The window is captured by raw pointer; this weak token is checked before each use so nothing
  // touches a closed window.
  const std::weak_ptr<const void> window_open = main_window.lifetime();
  // Posts to the UI thread instead of touching the window where it is called.
  const auto show_progress = [window, window_open, observer](int page_number) {
    ui::post_to_ui_thread([window, window_open, observer, page_number] {
      if (!window_open.lock()) return;
      const std::string text = scanning_progress_text(page_number);
      shell::show_message_if_free(*window, text);
      if (observer.progress) observer.progress(text);
    });
  };
  // The result comes back also after the window has closed, so that the
  // scan stops being current.
  platform::run_in_background(
      [request, control, show_progress] {
        ScanResult result;
        platform::ScanCallbacks callbacks;
        callbacks.page_started = show_progress;
        // Captures result by reference, which holds because scan_pages returns before result
        // leaves this function.
        callbacks.page_scanned = [&result](platform::ScannedPage page) {
          // Counted before conversion, so an unusable page still takes its number: if page 2
          // fails, the next picture is named as page 3.
          const int number = ++result.pages_scanned;
          // Kept as JPEG from here on: a colour page's samples take tens of
          // megabytes, its JPEG one or two.
          if (auto jpeg = page_jpeg(page)) {
            const std::string name = "扫描第 " + std::to_string(number) + " 页";
            result.pages.push_back({platform::gb18030_to_utf8(name), std::move(*jpeg)});
          } else {
            ++result.pages_unusable;
          }
        };
        result.status = platform::scan_pages(request, *control, callbacks);
        return result;
      },
      [window, window_open, observer](ScanResult result) {
        // With the window gone, the slot is still cleared so a later scan can start; nothing is
        // shown and the observer is not called.
        if (!window_open.lock()) {
          current_scan().reset();
          return;
        }
        scan_ended(*window, std::move(result), observer);
      });
  return true;
}

void cancel_scan() {
  // Does nothing when no scan is running.
  if (current_scan()) current_scan()->cancel();
}

bool scan_running() { return current_scan() != nullptr; }

void set_extra_scan_options(std::vector<std::pair<std::string, std::string>> options) {
  extra_options() = std::move(options);
}

}  // namespace scan
