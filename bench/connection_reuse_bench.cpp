// Starts nginx with TLS on a free port of 127.0.0.1 (a certificate from the
// tests' own authority), then sends the same small request over and over,
// first with connections kept between requests, then with a new connection
// each time, and prints both rates and their ratio. Runs in the order
// reuse, fresh, reuse, fresh so that warming up favours neither.
//
//   connection_reuse_bench [requests per round, default 400]

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/http.h"
#include "tests/support/test_certificates.h"

extern char** environ;

namespace {

int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

platform::HttpRequest request(int port) {
  platform::HttpRequest r;
  r.host = "127.0.0.1";
  r.port = port;
  r.secure = true;
  r.object_path = "/";
  return r;
}

double requests_per_second(int port, int count, bool reuse, const std::string& ca_file) {
  platform::HttpTestSettings settings;
  settings.extra_ca_file = ca_file;
  settings.reuse_connections = reuse;
  platform::set_http_test_settings(settings);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const platform::HttpAnswer answer = platform::http_exchange(request(port));
    if (!answer.complete() || answer.status != 200) {
      std::fprintf(stderr, "request %d failed (status %d)\n", i, answer.status);
      std::exit(1);
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return count / took.count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 400;
  testsupport::TestAuthority authority;
  const testsupport::ServerCertificate certificate = authority.issue({});
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("yanming-nginx-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const int port = free_port();
  const std::string f = folder.string();
  {
    std::ofstream conf(folder / "nginx.conf");
    conf << "daemon off; master_process off; worker_processes 1;\n"
         << "pid " << f << "/nginx.pid; error_log " << f << "/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http { access_log off; client_body_temp_path " << f << "/body;\n"
         << "  proxy_temp_path " << f << "/proxy; fastcgi_temp_path " << f << "/fastcgi;\n"
         << "  uwsgi_temp_path " << f << "/uwsgi; scgi_temp_path " << f << "/scgi;\n"
         << "  keepalive_requests 1000000;\n"
         << "  server { listen 127.0.0.1:" << port << " ssl;\n"
         << "    ssl_certificate " << certificate.certificate_file << ";\n"
         << "    ssl_certificate_key " << certificate.private_key_file << ";\n"
         << "    location / { return 200 '{\"words_result_num\":0}'; } } }\n";
  }
  const std::string conf_path = (folder / "nginx.conf").string();
  const std::string error_log = f + "/error.log";
  const char* nginx_argv[] = {"nginx",           "-p", f.c_str(),         "-e",
                              error_log.c_str(), "-c", conf_path.c_str(), nullptr};
  pid_t nginx = 0;
  if (posix_spawnp(&nginx, "nginx", nullptr, nullptr, const_cast<char**>(nginx_argv), environ) !=
      0) {
    std::fprintf(stderr, "cannot start nginx\n");
    return 1;
  }
  platform::HttpTestSettings probe;
  probe.extra_ca_file = authority.ca_file();
  platform::set_http_test_settings(probe);
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    up = platform::http_exchange(request(port)).complete();
  }
  if (!up) {
    std::fprintf(stderr, "nginx did not answer on port %d\n", port);
    ::kill(nginx, SIGTERM);
    return 1;
  }
  double reuse = 0;
  double fresh = 0;
  for (int round = 0; round < 2; ++round) {
    reuse += requests_per_second(port, count, true, authority.ca_file());
    fresh += requests_per_second(port, count, false, authority.ca_file());
  }
  reuse /= 2;
  fresh /= 2;
  ::kill(nginx, SIGTERM);
  ::waitpid(nginx, nullptr, 0);
  std::filesystem::remove_all(folder);
  std::printf("HTTPS requests to nginx on 127.0.0.1, %d per round, two rounds each:\n", count);
  std::printf("  connections kept:     %8.0f requests/s\n", reuse);
  std::printf("  new connection each:  %8.0f requests/s\n", fresh);
  std::printf("  ratio kept / new:     %8.2f\n", reuse / fresh);
  return 0;
}
