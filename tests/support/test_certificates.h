#pragma once

// Certificates made at test time, so that HTTPS tests need no files from
// elsewhere: a certificate authority of the test's own, and server
// certificates it signs for chosen names and validity dates. Everything is
// written as PEM files into a temporary folder that the authority removes
// when it ends.
//
//   testsupport::TestAuthority authority;
//   testsupport::ServerCertificate good = authority.issue({});  // 127.0.0.1 and localhost
//   testsupport::ServerCertificate wrong = authority.issue({.dns_names = {"elsewhere.test"},
//                                                           .ip_addresses = {}});
//   platform::set_http_test_settings({.extra_ca_file = authority.ca_file()});
//   testsupport::LocalServer server(good);

#include <string>
#include <vector>

namespace testsupport {

struct CertificateOptions {
  std::vector<std::string> dns_names{"localhost"};
  std::vector<std::string> ip_addresses{"127.0.0.1"};
  // Validity, in days from now; negative days lie in the past.
  int valid_from_days = -1;
  int valid_until_days = 30;
};

struct ServerCertificate {
  std::string certificate_file;
  std::string private_key_file;
};

class TestAuthority {
 public:
  TestAuthority();  // aborts the test program if OpenSSL cannot make the authority
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  // The authority's own certificate, to be trusted by the client.
  const std::string& ca_file() const { return ca_file_; }

  // A server certificate signed by this authority.
  ServerCertificate issue(const CertificateOptions& options);

 private:
  std::string folder_;
  std::string ca_file_;
  std::string ca_key_file_;
  int issued_ = 0;
};

}  // namespace testsupport
