#include "text/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text::base64_encode;

struct Base64Case {
  const char* what;
  std::string bytes;
  std::string expected;
};

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, EncodesAsRfc4648) {
  const Base64Case& c = GetParam();
  EXPECT_EQ(base64_encode(c.bytes), c.expected) << c.what;
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64,
    testing::Values(
        // The test vectors of RFC 4648 section 10: every padding length.
        Base64Case{"empty: no padding alone", "", ""}, Base64Case{"one byte", "f", "Zg=="},
        Base64Case{"two bytes", "fo", "Zm8="}, Base64Case{"three bytes", "foo", "Zm9v"},
        Base64Case{"four bytes", "foob", "Zm9vYg=="}, Base64Case{"five bytes", "fooba", "Zm9vYmE="},
        Base64Case{"six bytes", "foobar", "Zm9vYmFy"},
        Base64Case{"zero bytes are data", "\0\0\0\0"s, "AAAAAA=="},
        Base64Case{"zero byte in the middle", "a\0b"s, "YQBi"},
        Base64Case{"plus and slash unescaped", "\xFB\xEF\xFF", "++//"}));

TEST(Base64, EncodesEveryByteValue) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  EXPECT_EQ(base64_encode(bytes),
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
            "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9"
            "fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8"
            "vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7"
            "/P3+/w==");
}

std::string random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

// A picture-sized input is one line, and encoding it whole gives the same text
// as encoding it in pieces of whole three-byte groups.
TEST(Base64, LongInputIsOneLineMadeOfItsGroups) {
  const std::string bytes = random_bytes(300'001);
  const std::string encoded = base64_encode(bytes);
  ASSERT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  const std::string_view view(bytes);
  std::string pieces;
  for (std::size_t at = 0; at < view.size(); at += 3 * 1001) {
    pieces += base64_encode(view.substr(at, 3 * 1001));
  }
  EXPECT_EQ(encoded, pieces);
}

// The vector path (where the processor has AVX2) against the portable loop:
// every length up to 100 crosses the vector steps' 28-byte threshold and each
// tail length several times; the long input covers every index value.
TEST(Base64, VectorPathMatchesPortableLoop) {
  const std::string bytes = random_bytes(100);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view input(bytes.data(), length);
    EXPECT_EQ(base64_encode(input), text::detail::base64_encode_scalar(input)) << length;
  }
  const std::string long_input = random_bytes(400'013);
  EXPECT_EQ(base64_encode(long_input), text::detail::base64_encode_scalar(long_input));
}

}  // namespace
