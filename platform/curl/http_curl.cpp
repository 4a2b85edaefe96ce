#include "platform/http.h"

#include "platform/thread.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlShareDeleter {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

std::mutex g_settings_mutex;
HttpTestSettings g_settings;

HttpTestSettings current_settings() {
  std::lock_guard lock(g_settings_mutex);
  return g_settings;
}

// curl_global_init must run once before any handle is made; a function-local
// static is initialised exactly once even when two threads race to it.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Open connections, DNS answers and TLS sessions kept between exchanges, for
// every thread: a recognition against the cloud then pays for its TLS
// handshake once, not on every request. curl locks each kind of shared data
// through the callbacks.
struct SharedConnections {
  SharedConnections() : share(curl_share_init()) {
    CURLSH* handle = share.get();
    ready = handle != nullptr &&
            curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, lock) == CURLSHE_OK &&
            curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, unlock) == CURLSHE_OK &&
            curl_share_setopt(handle, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
            curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
            curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
            curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedConnections*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedConnections*>(self)->locks[data].unlock();
  }

  CurlShare share;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  bool ready = false;
};

// Null when curl cannot share; exchanges then connect each time.
CURLSH* shared_connections() {
  static SharedConnections connections;
  return connections.ready ? connections.share.get() : nullptr;
}

bool append_slist(CurlSlist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lower_ascii(text.substr(0, prefix.size())) == prefix;
}

// The proxy for this scheme from a Windows-style proxy list, or "" for none.
std::string proxy_for_scheme(std::string_view proxy_list, std::string_view scheme) {
  std::string chosen;
  std::size_t start = 0;
  while (start < proxy_list.size()) {
    std::size_t end = proxy_list.find_first_of(" ;", start);
    if (end == std::string_view::npos) end = proxy_list.size();
    const std::string_view entry = proxy_list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (chosen.empty()) chosen = entry;
    } else if (lower_ascii(entry.substr(0, equals)) == scheme) {
      chosen = entry.substr(equals + 1);
    }
  }
  if (!chosen.empty() && chosen.find("://") == std::string::npos) chosen = "http://" + chosen;
  return chosen;
}

// Spaces, control characters and bytes beyond ASCII are escaped so that a
// path written loosely still makes a valid request line. So is "#": curl
// would read it as the start of a fragment and send nothing from there on,
// while the object path is meant to reach the server whole.
std::string escaped_object_path(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '#') {
      escaped += '%';
      escaped += hex[byte >> 4];
      escaped += hex[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string request_url(const HttpRequest& request) {
  std::string url = request.secure ? "https://" : "http://";
  if (request.host.find(':') != std::string::npos) {
    url += "[" + request.host + "]";
  } else {
    url += request.host;
  }
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on
  // "literal" + std::string&&.
  if (request.port != 0) url.append(":").append(std::to_string(request.port));
  return url + escaped_object_path(request.object_path);
}

bool usable_host(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '/' || c == '@' || c == '?' || c == '#') return false;
  }
  return true;
}

bool usable_verb(std::string_view verb) {
  if (verb.empty()) return false;
  for (const char c : verb) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// The caller's header lines as curl takes them. curl would drop a line
// "Name:" with nothing after it instead of sending it, and "Name;" is how it
// is told to send an empty header. curl's own "Accept: */*", "Content-Type"
// and "Expect: 100-continue" are switched off unless the caller sends them:
// the server sees the header text it was given, and a large body goes out at
// once.
bool fill_header_list(std::string_view headers, CurlSlist& list) {
  bool has_accept = false;
  bool has_content_type = false;
  bool has_expect = false;
  std::size_t start = 0;
  while (start <= headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    std::string line(headers.substr(start, end - start));
    start = end + 2;
    if (line.empty()) continue;
    has_accept = has_accept || starts_with_ignoring_case(line, "accept:");
    has_content_type = has_content_type || starts_with_ignoring_case(line, "content-type:");
    has_expect = has_expect || starts_with_ignoring_case(line, "expect:");
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos &&
        line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
      line = line.substr(0, colon) + ";";
    }
    if (!append_slist(list, line)) return false;
  }
  if (!has_accept && !append_slist(list, "Accept:")) return false;
  if (!has_content_type && !append_slist(list, "Content-Type:")) return false;
  if (!has_expect && !append_slist(list, "Expect:")) return false;
  return true;
}

struct Collected {
  std::size_t body_cap = 0;
  std::string body;
  std::string headers;
  // The empty line that ends a header block has come: what follows before
  // the next status line is a chunked answer's trailer.
  bool block_ended = false;
};

// Refusing the bytes past the cap makes curl end the transfer at once, so a
// server that floods (or a small compressed answer that decodes to gigabytes)
// costs no more memory than the cap.
size_t collect_body(char* data, size_t size, size_t count, void* target) {
  auto* collected = static_cast<Collected*>(target);
  const std::size_t length = size * count;
  if (length > collected->body_cap - collected->body.size()) return 0;
  collected->body.append(data, length);
  return length;
}

// curl hands over every header line of every answer: interim ones (100
// Continue) and those of followed redirects too. A status line starts a new
// block, so the block kept at the end is the final answer's. The trailer
// lines of a chunked answer come after the empty line that ended its block;
// they are no part of the header block and are left out.
size_t collect_header(char* data, size_t size, size_t count, void* target) {
  auto* collected = static_cast<Collected*>(target);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    collected->headers.clear();
    collected->block_ended = false;
  }
  if (collected->block_ended) return size * count;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  collected->headers.append(line);
  collected->headers.append("\r\n");
  collected->block_ended = line.empty();
  return size * count;
}

// Accepting a certificate outside its validity dates, and nothing else: the
// chain and (unless also waived) the name are still checked.
CURLcode ignore_certificate_dates(CURL*, void* ssl_context, void*) {
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(ssl_context));
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_NO_CHECK_TIME);
  return CURLE_OK;
}

// The program's end waits for the work still running: an exchange gives up
// then instead of waiting out its deadline. curl asks at least once a second.
int give_up_when_program_ends(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return background_work_cancelled() ? 1 : 0;
}

void set_connection_options(CURL* curl, const HttpRequest& request,
                            const HttpTestSettings& settings, curl_slist* connect_to) {
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, give_up_when_program_ends);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // An empty proxy also stops curl from taking one from the environment.
  const std::string proxy = proxy_for_scheme(request.proxy_list, request.secure ? "https" : "http");
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.idle_timeout.count()));
  // The idle time-out alone lets a server that sends a byte now and then keep
  // the exchange going for ever; the deadline ends it whatever comes.
  const std::chrono::milliseconds deadline = settings.deadline.value_or(request.deadline);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  // A declared length past the cap is refused before any of the body comes.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_cap));
  // "" offers every encoding this libcurl decodes (gzip, deflate and what
  // else it was built with) and decodes the answer before it is collected.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (connect_to != nullptr) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
  // curl matches a kept connection to the request's host, port, proxy and
  // certificate checks, but not to the waived date check of the TLS
  // callback: such a request neither takes a kept connection nor leaves one.
  CURLSH* share = settings.reuse_connections ? shared_connections() : nullptr;
  if (share != nullptr && !request.ignore_cert_date_invalid) {
    curl_easy_setopt(curl, CURLOPT_SHARE, share);
  } else {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  }
}

void set_security_options(CURL* curl, const HttpRequest& request,
                          const HttpTestSettings& settings) {
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.ignore_cert_cn_invalid ? 0L : 2L);
  if (request.ignore_cert_date_invalid) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, ignore_certificate_dates);
  }
  if (!settings.extra_ca_file.empty()) {
    // The system's authorities stay trusted through the CA folder.
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings.extra_ca_file.c_str());
  }
}

void set_redirect_options(CURL* curl, const HttpRequest& request) {
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.no_auto_redirect ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // A secure request is never led to plain http; a plain one reaches https
  // only when allowed.
  const char* targets = request.secure                     ? "https"
                        : request.ignore_redirect_to_https ? "http,https"
                                                           : "http";
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, targets);
  // curl keeps cookies only when asked to; an in-memory store lets the hops
  // of one redirect chain share them. curl never caches, so `reload` needs
  // nothing.
  if (!request.no_cookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
}

void set_verb_and_body(CURL* curl, const HttpRequest& request) {
  if (request.body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    if (request.verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  } else if (request.verb == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  }
}

HttpStage stage_of_failure(CURLcode code, const Collected& collected) {
  // curl takes a connection closed inside the header block for the end of an
  // answer without a body; the block never ended, so the answer broke off.
  if (code == CURLE_OK) return collected.block_ended ? HttpStage::done : HttpStage::read;
  if (code == CURLE_URL_MALFORMAT) return HttpStage::open_request;
  const bool answered = !collected.body.empty() || collected.headers.ends_with("\r\n\r\n");
  return answered ? HttpStage::read : HttpStage::send;
}

HttpAnswer failure(HttpStage stage) {
  HttpAnswer answer;
  answer.failed_at = stage;
  return answer;
}

}  // namespace

void set_http_test_settings(const HttpTestSettings& settings) {
  std::lock_guard lock(g_settings_mutex);
  g_settings = settings;
}

HttpAnswer http_exchange(const HttpRequest& request) {
  if (!curl_ready()) return failure(HttpStage::open);
  CurlEasy curl(curl_easy_init());
  if (!curl) return failure(HttpStage::open);
  if (!usable_host(request.host) || request.port < 0 || request.port > 65535) {
    return failure(HttpStage::connect);
  }
  if (!usable_verb(request.verb)) return failure(HttpStage::open_request);

  const HttpTestSettings settings = current_settings();
  CurlSlist connect_to;
  for (const std::string& entry : settings.connect_to) {
    if (!append_slist(connect_to, entry)) return failure(HttpStage::open);
  }
  CurlSlist header_list;
  if (!fill_header_list(request.headers, header_list)) return failure(HttpStage::open_request);

  const std::string url = request_url(request);
  Collected collected;
  collected.body_cap = request.body_cap;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // "/../" and "/./" stay in the path: the server is sent the path as written.
  curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
  if (!request.agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, request.agent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collected);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collected);
  set_connection_options(handle, request, settings, connect_to.get());
  set_security_options(handle, request, settings);
  set_redirect_options(handle, request);
  set_verb_and_body(handle, request);

  const CURLcode code = curl_easy_perform(handle);

  HttpAnswer answer;
  answer.failed_at = stage_of_failure(code, collected);
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
    answer.status = static_cast<int>(status);
  }
  answer.body = std::move(collected.body);
  if (!collected.headers.empty()) answer.raw_headers = std::move(collected.headers);
  return answer;
}

}  // namespace platform
