#include "recognition/access_token.h"

#include <mutex>

#include "http/url_parts.h"
#include "http/web_request.h"
#include "json/script_json.h"
#include "recognition/local_service.h"
#include "recognition/ocr_service.h"
#include "shell/control_names.h"
#include "shell/result_box.h"

namespace recognition {
namespace {

struct HeldToken {
  std::mutex lock;
  std::string token;
  TokenGeneration generation = 0;
};

HeldToken& held_token() {
  static HeldToken held;
  return held;
}

}  // namespace

std::string access_token() {
  HeldToken& held = held_token();
  const std::lock_guard guard(held.lock);
  return held.token;
}

TokenGeneration access_token_generation() {
  HeldToken& held = held_token();
  const std::lock_guard guard(held.lock);
  return held.generation;
}

bool keep_access_token(const std::string& token, TokenGeneration generation) {
  HeldToken& held = held_token();
  const std::lock_guard guard(held.lock);
  if (generation != held.generation) return false;
  held.token = token;
  return true;
}

TokenGeneration forget_access_token() {
  HeldToken& held = held_token();
  const std::lock_guard guard(held.lock);
  held.token.clear();
  return ++held.generation;
}

TokenAnswer request_access_token(const OcrServiceAccess& service) {
  http::RequestArguments arguments;
  arguments.method = 1;
  arguments.body_text = std::string("grant_type=") + "client_credentials" +
                        "&client_id=" + service.api_key + "&client_secret=" + service.secret_key;
  const std::string answer = http::web_request_text(service.base_url + OCR_TOKEN_PATH, arguments);
  TokenAnswer result;
  result.answered = arguments.raw_headers.starts_with("HTTP/");
  json::ScriptJson document;
  document.parse(answer);
  result.error = document.get_text("error_description");
  if (result.error.empty()) result.error = document.get_text("error_msg");
  if (arguments.complete && arguments.status >= 200 && arguments.status <= 299)
    result.token = document.get_text("access_token");
  document.destroy();
  return result;
}

std::string request_access_token() { return request_access_token(ocr_service()).token; }

std::string renew_access_token(TokenGeneration generation) {
  const std::string token = request_access_token();
  keep_access_token(token, generation);
  return token;
}

std::string service_in_use_line(const std::string& base_url) {
  if (is_loopback_url(base_url))
    return "软件使用本机离线识别服务，图片只在本机识别，没有每日次数限制。";
  const std::string host = http::url_host(base_url);
  if (host == "baidubce.com" || host.ends_with(".baidubce.com"))
    return "软件调用的是百度文字识别，每日有免费次数限制，用完请明天趁早来^_^";
  // An office's own service: neither offline nor limited by the cloud's quota.
  return "软件调用的是 " + host + " 上的识别服务，图片经网络送到该服务识别。";
}

void show_token_awaited(ui::Window& main_window) {
  main_window.set_disabled(shell::按钮_截图, true);
  shell::show_message(main_window, "文字识别正在初始化……");
}

void show_token_outcome(ui::Window& main_window, const std::string& token) {
  // Without a token every recognition will fail: say so now rather than
  // announce a ready program.
  shell::show_message(
      main_window,
      std::string(token.empty() ? "文字识别初始化失败，请检查网络连接后重新启动软件！\r\n\r\n"
                                : "文字识别初始化完毕！\r\n\r\n") +
          "软件支持拖放，图片格式为.jpg和.png,不能大于400KB！\r\n\r\n"
          "软件数据可以导出为.txt、.csv和.xlsx三种格式！\r\n\r\n" +
          service_in_use_line(ocr_base_url()) + "\r\n\r\n");
  main_window.set_disabled(shell::按钮_截图, false);
}

std::string fetch_access_token(ui::Window& main_window) {
  const TokenGeneration generation = access_token_generation();
  show_token_awaited(main_window);
  const std::string token = renew_access_token(generation);
  show_token_outcome(main_window, token);
  return token;
}

}  // namespace recognition
