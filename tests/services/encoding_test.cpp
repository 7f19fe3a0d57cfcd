#include "services/encoding.h"

#include <gtest/gtest.h>

#include <random>

namespace taotu {
namespace {

// UTF-8 literals are written as u8"..." so that the GB18030 execution charset leaves them be.
std::string utf8(const char8_t* s) {
  return reinterpret_cast<const char*>(s);
}

bool isWellFormedUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t length = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST(Encoding, EveryTextComesBackByteForByte) {
  // Random bytes drawn so that lead bytes, digits and second bytes meet often, which makes
  // two- and four-byte characters, broken ones and stray bytes all common.
  std::mt19937 random(20150518);
  std::uniform_int_distribution<int> kind(0, 3), anyByte(1, 255), lead(0x81, 0xFE),
      digit(0x30, 0x39), length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    Text t;
    for (int n = length(random); n > 0; --n) {
      switch (kind(random)) {
        case 0:
          t += static_cast<char>(anyByte(random));
          break;
        case 1:
          t += static_cast<char>(lead(random));
          break;
        case 2:
          t += static_cast<char>(digit(random));
          break;
        default:
          t += static_cast<char>((lead(random) & 0x3F) | 0x40);
          break;
      }
    }
    std::string converted = textToUtf8(t);
    ASSERT_TRUE(isWellFormedUtf8(converted)) << testing::PrintToString(t);
    ASSERT_EQ(utf8ToText(converted), t) << testing::PrintToString(t);
  }
}

TEST(Encoding, DecodesCharactersAndEscapesWhatDoesNotDecode) {
  struct Case {
    Text text;
    std::string expected;
  } cases[] = {
      {"abc", "abc"},
      {"\xD6\xD0\xCE\xC4", utf8(u8"中文")},
      {"\x81\x5C", utf8(u8"乗")},                  // second byte 0x5C is no backslash
      {"ab\x81", "ab\xEF\x9E\x81"},                // lone lead byte at the end: U+F781
      {"\x80", "\xEF\x9E\x80"},                    // U+F780
      {"\xFF", "\xEF\x9F\xBF"},                    // U+F7FF
      {"\x81\x30\x81\x30", "\xC2\x80"},            // four bytes: U+0080
      {"\x90\x30\x81\x30", utf8(u8"\U00010000")},  // four bytes beyond the BMP
      {"\x81\x30"
       "a",
       "\xEF\x9E\x81"
       "0a"},  // a cut-off four-byte sequence
      {"\x83\x39\xD8\x37",
       "\xEF\x9E\x83"
       "9"
       "\xEF\x9F\x98"
       "7"},  // decodes to U+F780 itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textToUtf8(c.text), c.expected) << testing::PrintToString(c.text);
    EXPECT_EQ(utf8ToText(c.expected), c.text) << testing::PrintToString(c.text);
  }
}

TEST(Encoding, Utf8ComesBackThroughText) {
  for (const std::string& s :
       {std::string(), utf8(u8"plain ascii/path.jpg"), utf8(u8"宝贝描述\\详情.html"),
        utf8(u8"😀 emoji"), utf8(u8"€ 𠀀 ﹐ 々")}) {
    EXPECT_EQ(textToUtf8(utf8ToText(s)), s) << s;
  }
  EXPECT_EQ(utf8ToText(utf8(u8"立即下载")), "立即下载");  // the right side is GBK
}

TEST(Encoding, OddUtf8HasADefinedText) {
  EXPECT_EQ(utf8ToText("a\xC3(b"), "a\xC3(b");            // a byte that is not UTF-8 stays
  EXPECT_EQ(utf8ToText(std::string("ab\0cd", 5)), "ab");  // a Text ends at a zero byte
}

}  // namespace
}  // namespace taotu
