#include "tests/support/raw_capture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>

namespace testsupport {
namespace {

// A request that has not arrived whole by then never will.
constexpr int READ_WAIT_MS = 5000;
// How soon the serving thread notices that the server is going away.
constexpr int ACCEPT_WAIT_MS = 50;

[[noreturn]] void give_up(const char* what) {
  std::cerr << "testsupport: " << what << "\n";
  std::abort();
}

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The Content-Length of a header block, 0 when it names none.
std::size_t content_length(std::string_view head) {
  const std::string lowered = lower_ascii(head);
  const std::size_t at = lowered.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoul(lowered.c_str() + at + 17, nullptr, 10);
}

// Appends what the connection brings within the wait; false at its end.
bool read_more(int connection, std::string& received) {
  pollfd waiting{connection, POLLIN, 0};
  if (::poll(&waiting, 1, READ_WAIT_MS) <= 0) return false;
  char buffer[16384];
  const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  received.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

ReceivedRequest CapturedRequest::parsed() const {
  ReceivedRequest request;
  std::size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string_view line = std::string_view(head).substr(start, end - start);
    start = end + 2;
    if (first) {
      first = false;
      const std::size_t space = line.find(' ');
      const std::size_t last_space = line.rfind(' ');
      request.method = line.substr(0, space);
      if (space != last_space) request.target = line.substr(space + 1, last_space - space - 1);
      request.path = request.target.substr(0, request.target.find('?'));
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    }
  }
  request.body = body;
  return request;
}

RawCaptureServer::RawCaptureServer(std::string answer, AnswerDelivery delivery)
    : answer_(std::move(answer)), delivery_(delivery) {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ < 0) give_up("cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_, 16) != 0) {
    give_up("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawCaptureServer::~RawCaptureServer() {
  stopping_ = true;
  thread_.join();
  ::close(socket_);
}

void RawCaptureServer::serve() {
  while (!stopping_) {
    pollfd waiting{socket_, POLLIN, 0};
    if (::poll(&waiting, 1, ACCEPT_WAIT_MS) <= 0) continue;
    const int connection = ::accept(socket_, nullptr, nullptr);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void RawCaptureServer::answer(int connection) {
  std::string received;
  std::size_t head_end = std::string::npos;
  while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more(connection, received)) return;
  }
  CapturedRequest request;
  request.head = received.substr(0, head_end + 4);
  const std::size_t wanted = content_length(request.head);
  while (received.size() - request.head.size() < wanted) {
    if (!read_more(connection, received)) break;
  }
  request.body = received.substr(request.head.size(), wanted);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  if (!send_answer(connection)) return;
  if (delivery_.reset_at_end) {
    // A zero linger time makes close() send a reset instead of a FIN.
    const linger abort{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    return;
  }
  // The answer is complete; the client sees the end of the connection.
  ::shutdown(connection, SHUT_WR);
}

bool RawCaptureServer::send_answer(int connection) {
  const bool trickle = delivery_.pause_after_each_byte.count() > 0;
  for (std::size_t sent = 0; sent < answer_.size();) {
    const std::size_t piece = trickle ? 1 : answer_.size() - sent;
    const ssize_t wrote = ::send(connection, answer_.data() + sent, piece, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
    if (trickle) {
      if (stopping_) return false;
      std::this_thread::sleep_for(delivery_.pause_after_each_byte);
    }
  }
  return true;
}

std::string RawCaptureServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<CapturedRequest> RawCaptureServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

CapturedRequest RawCaptureServer::last_request() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? CapturedRequest{} : requests_.back();
}

}  // namespace testsupport
