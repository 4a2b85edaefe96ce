#include "http/url_parts.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
  const char* url;
  std::string host;
  std::string host_with_port;
  int port;
  std::string object_path;
};

class UrlSplitting : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlSplitting, GivesHostPortAndPath) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(http::url_host(c.url), c.host) << c.url;
  EXPECT_EQ(http::url_host(c.url, true), c.host_with_port) << c.url;
  EXPECT_EQ(http::url_port(c.url), c.port) << c.url;
  EXPECT_EQ(http::url_object_path(c.url), c.object_path) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlSplitting,
    testing::Values(
        UrlCase{"https://Server/a/b?c=1", "server", "server", 443, "/a/b?c=1"},
        UrlCase{"http://Server:8080/x", "server", "server:8080", 8080, "/x"},
        UrlCase{"https://server", "server", "server", 443, "/"},
        UrlCase{"server/x", "server", "server", 80, "/x"},
        UrlCase{"HTTPS://SERVER/Q", "server", "server", 443, "/Q"},
        UrlCase{"http://server:abc/x", "server", "server:abc", 0, "/x"},
        UrlCase{"https://server:8443", "server", "server:8443", 8443, "/"},
        // A port too large for any port stays too large, never wraps.
        UrlCase{"http://server:99999999999/", "server", "server:99999999999", 2147483647, "/"},
        // A host that also occurs inside the scheme.
        UrlCase{"https://s/x", "s", "s", 443, "/x"},
        UrlCase{"http://t:81/p", "t", "t:81", 81, "/p"}, UrlCase{"", "", "", 80, "/"},
        // The path keeps GBK bytes whole; lowering the host leaves
        // the trail byte "A" of B0 41 alone.
        UrlCase{"http://\xB0\x41.cn/\xD6\xD0", "\xB0\x41.cn", "\xB0\x41.cn", 80, "/\xD6\xD0"}));

}  // namespace
