/*
 * Runs a local HTTP server on its own threads with two routes: recognition paths, which answer
 * from a deque that script() fills, and a token path. Each test sets the radio buttons with
 * precise() and side(). recognise() then starts a job on a small PNG and pumps events until no
 * recognition is running. arrived_ and released_ let a test hold a request at the service and let
 * it go later. mutex_ guards the deque, and the counters and flags are atomics, because the server
 * handlers run off the test thread.
 */
#pragma once

// MainWindow against a scripted OCR service on 127.0.0.1, shared by the
// recognition job's tests: the fixture, its answers and the helpers that read
// the requests the service saw.

#include "recognition/recognition_job.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <spawn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/codepage.h"
#include "platform/thread.h"
#include "recognition/access_token.h"
#include "recognition/batch_pictures.h"
#include "recognition/file_intake.h"
#include "recognition/ocr_errors.h"
#include "recognition/ocr_service.h"
#include "shell/record_commands.h"
#include "shell/record_export.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"
#include "tests/support/local_server.h"
#include "text/base64.h"

namespace recognition_test {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Reinterprets the u8 literal's bytes as char without any conversion, so UTF-8 text compares
// directly with std::string.
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Turns "%XX" into its byte (for example "%2B" → '+'). A '+' stays as it is, and a '%' in the last
// two places is copied unchanged.
inline std::string url_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

inline std::string base64_decode(const std::string& text) {
  const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
  return bytes.toStdString();
}

// The value of one field of a form body.
inline std::string form_field(const std::string& body, const std::string& name) {
  const std::string key = name + "=";
  // Matches the key only at the start or right after '&', so a name that merely ends in the key is
  // not taken for it.
  std::size_t at = body.rfind(key, 0) == 0 ? 0 : body.find("&" + key);
  if (at == std::string::npos) return "<absent>";
  // `at` points at the '&'; stepping past it puts it on the key.
  if (at != 0) ++at;
  const std::size_t start = at + key.size();
  const std::size_t end = body.find('&', start);
  // The value runs up to the next '&' or the end of the body. The "<absent>" sentinel keeps a
  // missing field apart from an empty one.
  return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A 40×30 picture as PNG bytes, as a dropped file would hold it.
inline std::string small_png() {
  // Tests check these 40×30 sizes again after the sent JPEG is decoded.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Identity-card form: an object keyed by caption, one entry for each of the six front fields.
inline const std::string kFrontAnswer = utf8(
    u8R"({"log_id":1,"words_result":{"姓名":{"words":"张三"},"性别":{"words":"男"},)"
    u8R"("民族":{"words":"汉"},"出生":{"words":"19900101"},"住址":{"words":"某省某市某路1号"},)"
    u8R"("公民身份号码":{"words":"11010119900101123X"}},"words_result_num":6})");
// Back answer whose expiry is 长期 rather than a date.
inline const std::string kBackAnswer = utf8(
    u8R"({"words_result":{"签发机关":{"words":"某市公安局"},"签发日期":{"words":"20100101"},)"
    u8R"("失效日期":{"words":"长期"}}})");
// General text form: an array of printed lines, the same lines as the front page in the
// printed-side tests.
inline const std::string kGeneralFront = utf8(
    u8R"({"words_result":[{"words":"姓名张三"},{"words":"性别男民族汉"},{"words":"出生1990年1月1日"},)"
    u8R"({"words":"住址某省某市"},{"words":"某路1号"},{"words":"公民身份号码11010119900101123X"}],)"
    u8R"("words_result_num":6})");

// MainWindow against a scripted OCR service on 127.0.0.1: each recognition
// request takes the next scripted answer.
class RecognitionJob : public testing::Test {
 protected:
  void SetUp() override {
    shell::mark_records_exported();
    // One handler serves both operations. When the script runs out it answers "{}".
    server_.on("POST", "/rest/2.0/ocr/v1/(idcard|general_basic)",
               [this](const httplib::Request&, httplib::Response& response) {
                 std::string answer = "{}";
                 {
                   std::lock_guard lock(mutex_);
                   if (!answers_.empty()) {
                     answer = answers_.front();
                     answers_.pop_front();
                   }
                 }
                 // Arrivals are numbered from 1 in the order answers are taken; release(n)
                 // compares against this number.
                 const int arrival = ++arrived_;
                 // "<hold>" answers with the text after it once the test
                 // releases this request.
                 if (answer.starts_with("<hold>")) {
                   // Polls until the test releases this arrival. TearDown releases everything, so
                   // no request stays held after a test.
                   while (released_ < arrival)
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   answer = answer.substr(6);
                 }
                 // "<delay>" answers late, with the text after it or a front.
                 if (answer.starts_with("<delay>")) {
                   std::this_thread::sleep_for(std::chrono::milliseconds(300));
                   // A bare "<delay>" answers with kFrontAnswer. "<hold>" is checked first, so
                   // both prefixes can be stacked in that order.
                   answer = answer.size() > 7 ? answer.substr(7) : kFrontAnswer;
                 }
                 response.set_content(answer, "application/json;charset=utf-8");
               });
    // Counts each token request and stalls while hold_token_ is set. It grants issued_token_ only
    // when the body carries the expected client credential and refuse_client_ is clear; otherwise
    // it sends an OAuth error body.
    server_.on("POST", "/oauth/2.0/token",
               [this](const httplib::Request& request, httplib::Response& response) {
                 token_requested_ = true;
                 ++token_requests_;
                 while (hold_token_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 const bool known_client =
                     request.body.find("clnhyb_hvtsxp=Pn2xYjS0lFq0RmMp3GiIj3OvId3WmG2m") !=
                         std::string::npos &&
                     !refuse_client_;
                 response.set_content(
                     known_client
                         ? R"({"access_token":")" + issued_token_ +
                               R"(","expires_in":2592000,"scope":"brain_all_scope"})"
                         : R"({"error":"invalid_client","error_description":"unknown client id"})",
                     "application/json");
               });
    server_.start();
    // Points recognition at the local server and keeps a token for the current generation before
    // the window exists.
    recognition::set_ocr_base_url_for_tests(server_.url());
    recognition::keep_access_token("24.abc", recognition::access_token_generation());
    controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
  }
  void TearDown() override {
    // Held requests must be released first, or wait_for_jobs would hit its 20 s deadline.
    released_ = 1 << 30;
    wait_for_jobs();
  }

  ui::Window& window() { return controller_->window(); }
  // Replaces the queue instead of appending, so answers left over from an earlier script are
  // dropped.
  void script(Strings answers) {
    std::lock_guard lock(mutex_);
    answers_.assign(answers.begin(), answers.end());
  }
  // Sets both radio buttons, so exactly one mode is checked.
  void precise(bool on) {
    window().set_checked(shell::高精识别单选框, on);
    window().set_checked(shell::普通识别单选框, !on);
  }
  void side(bool front) {
    window().set_checked(shell::个人头像单选框, front);
    window().set_checked(shell::国徽单选框, !front);
  }
  void wait_for_jobs() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Pumps events in 10 ms slices, so finished jobs can reach the window; the deadline turns a
    // hang into a failure.
    while (recognition::running_recognitions() > 0 && std::chrono::steady_clock::now() < deadline) {
      ui::wait_processing_events(10);
    }
    ASSERT_EQ(recognition::running_recognitions(), 0) << "a job never ended";
  }
  void recognise() {
    recognition::start_recognition(window(), small_png());
    wait_for_jobs();
  }
  std::string result() { return window().text(shell::编辑框_识别结果); }
  Strings row(int r) {
    // Reads kRecordColumns cells; column 0 holds the row's number, as in {"1", "张三", …}.
    Strings cells;
    for (int c = 0; c < shell::kRecordColumns; ++c)
      cells.push_back(window().cell(shell::超级列表框1, r, c));
    return cells;
  }

  // Waits, processing events, until `n` recognition requests have reached
  // the service.
  void wait_for_arrivals(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Pumps events while waiting, so the window keeps working during the wait.
    while (arrived_ < n && std::chrono::steady_clock::now() < deadline)
      ui::wait_processing_events(5);
    ASSERT_GE(arrived_, n) << "the request never reached the service";
  }
  // Lets held requests up to the `n`th answer.
  void release(int n) { released_ = n; }

  testsupport::LocalServer server_;
  std::atomic<int> arrived_{0};
  std::atomic<int> released_{0};
  std::atomic<int> token_requests_{0};
  std::string issued_token_ = "24.abc";
  std::atomic<bool> token_requested_{false};
  std::atomic<bool> hold_token_{false};  // the token answer waits while set
  std::atomic<bool> refuse_client_{false};
  std::mutex mutex_;
  std::deque<std::string> answers_;
  std::unique_ptr<shell::MainWindowController> controller_;
};

// kFrontAnswer for another person.
inline std::string front_answer_for(const char8_t* name, const std::string& number) {
  std::string answer = kFrontAnswer;
  answer.replace(answer.find(utf8(u8"张三")), utf8(u8"张三").size(), utf8(name));
  // 18 is the length of the number; the number passed in replaces it whatever its own length.
  answer.replace(answer.find("11010119900101123X"), 18, number);
  return answer;
}

}  // namespace recognition_test
