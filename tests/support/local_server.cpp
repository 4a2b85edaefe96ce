#include "tests/support/local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace testsupport {
namespace {

[[noreturn]] void give_up(const char* what) {
  std::cerr << "testsupport: " << what << "\n";
  std::abort();
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A socket bound to 127.0.0.1 on a port the system picks, and that port.
std::pair<int, int> bound_loopback_socket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) give_up("cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    give_up("cannot bind 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return {fd, ntohs(address.sin_port)};
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return {};
}

std::size_t ReceivedRequest::header_count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& header : headers) count += same_name(header.first, name) ? 1 : 0;
  return count;
}

LocalServer::LocalServer() : server_(std::make_unique<httplib::Server>()) {}

LocalServer::LocalServer(const ServerCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificate_file.c_str(),
                                                   certificate.private_key_file.c_str())),
      secure_(true) {
  if (!server_->is_valid()) give_up("cannot load the server certificate");
}

LocalServer::~LocalServer() { stop(); }

LocalServer::Handler LocalServer::recording(Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& request,
                                              httplib::Response& response) {
    record(request);
    handler(request, response);
  };
}

// cpp-httplib refuses form-encoded bodies above 8 KB before any handler
// runs (a fixed limit of its build), and the recognition requests carry
// pictures of a few hundred kilobytes. A route that reads its own body has no
// such limit, so every body route reads the raw body itself.
httplib::Server::HandlerWithContentReader LocalServer::recording_with_body(Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& request,
                                              httplib::Response& response,
                                              const httplib::ContentReader& read_body) {
    httplib::Request whole = request;
    read_body([&whole](const char* data, std::size_t length) {
      whole.body.append(data, length);
      return true;
    });
    record(whole);
    handler(whole, response);
  };
}

void LocalServer::record(const httplib::Request& request) {
  ReceivedRequest received;
  received.method = request.method;
  received.target = request.target;
  received.path = request.path;
  received.headers.assign(request.headers.begin(), request.headers.end());
  received.body = request.body;
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(received));
}

LocalServer& LocalServer::on(const std::string& method, const std::string& path_pattern,
                             Handler handler) {
  if (method == "GET") {
    server_->Get(path_pattern, recording(std::move(handler)));
  } else if (method == "OPTIONS") {
    server_->Options(path_pattern, recording(std::move(handler)));
  } else if (method == "POST") {
    server_->Post(path_pattern, recording_with_body(std::move(handler)));
  } else if (method == "PUT") {
    server_->Put(path_pattern, recording_with_body(std::move(handler)));
  } else if (method == "PATCH") {
    server_->Patch(path_pattern, recording_with_body(std::move(handler)));
  } else if (method == "DELETE") {
    server_->Delete(path_pattern, recording_with_body(std::move(handler)));
  } else {
    give_up("LocalServer::on: unknown method");
  }
  return *this;
}

void LocalServer::start() {
  // Routes are tried in the order added: this one catches what no test route
  // takes, so that those requests are recorded as well.
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
    on(method, ".*",
       [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  }
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) give_up("cannot bind 127.0.0.1");
  // The socket listens from here on; connections wait until the thread
  // accepts them.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listening_done_ = true;
  });
  // stop() only takes effect once the server runs.
  while (!server_->is_running() && !listening_done_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void LocalServer::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string LocalServer::url(std::string_view path) const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

std::vector<ReceivedRequest> LocalServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

ReceivedRequest LocalServer::last_request() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? ReceivedRequest{} : requests_.back();
}

void LocalServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

SilentServer::SilentServer() {
  std::tie(socket_, port_) = bound_loopback_socket();
  // The system completes connections into the backlog; nobody accepts them.
  if (::listen(socket_, 16) != 0) give_up("cannot listen on 127.0.0.1");
}

SilentServer::~SilentServer() { ::close(socket_); }

int unused_port() {
  const auto [fd, port] = bound_loopback_socket();
  ::close(fd);
  return port;
}

}  // namespace testsupport
