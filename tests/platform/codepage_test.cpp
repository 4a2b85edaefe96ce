#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The program's text moved from GBK to GB18030: every GBK character must
// keep its exact bytes both ways, so that files written before and after are
// byte-identical for GBK text.
TEST(Codepage, EveryGbkCharacterKeepsItsBytes) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = platform::convert_charset(gbk, "CP936", "UTF-8").value_or("");
      if (utf8.empty() || utf8.find('?') != std::string::npos) continue;  // no GBK character
      ++checked;
      ASSERT_EQ(platform::utf8_to_gb18030(utf8), gbk) << std::hex << lead << trail;
      ASSERT_EQ(platform::gb18030_to_utf8(gbk), utf8) << std::hex << lead << trail;
    }
  }
  EXPECT_GT(checked, 21000);
}

TEST(Codepage, CharactersOutsideGbkSurvive) {
  const struct {
    const char* what;
    std::string utf8;
    std::string gb18030;
  } cases[] = {
      {"䶮, two bytes GBK lacks", "\xE7\x8E\x8B\xE4\xB6\xAE", "\xCD\xF5\xFE\x9F"},
      {"𠮷, four bytes", "\xF0\xA0\xAE\xB7\xE5\xA4\xA7", "\x95\x34\xB2\x35\xB4\xF3"},
      {"a combining accent", "a\xCC\x88", "a\x81\x30\xBD\x34"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf8_to_gb18030(c.utf8), c.gb18030) << c.what;
    EXPECT_EQ(platform::gb18030_to_utf8(c.gb18030), c.utf8) << c.what;
  }
  EXPECT_EQ(platform::gb18030_to_utf8("a\xFF"), "a?") << "a byte that is no GB18030";
  EXPECT_EQ(platform::utf8_to_gb18030("a\xFF"), "a?") << "invalid UTF-8";
}

}  // namespace
