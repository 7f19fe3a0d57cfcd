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

// The private-use code points glibc's GB18030 has no bytes for.
const char32_t privateUseWithoutBytes[] = {
    0xE78D, 0xE78E, 0xE78F, 0xE790, 0xE791, 0xE792, 0xE793, 0xE794, 0xE795, 0xE796, 0xE816, 0xE817,
    0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864,
};

// The code points that carry bytes which do not decode, and those without bytes of their own:
// each, typed by a user or read from a file name, comes back wherever it stands.
TEST(Encoding, EscapeAndPrivateUseCodePointsComeBackWhereverTheyStand) {
  std::vector<char32_t> awkward(std::begin(privateUseWithoutBytes),
                                std::end(privateUseWithoutBytes));
  for (char32_t c = 0xF780; c <= 0xF7FF; ++c) awkward.push_back(c);
  // Neighbours whose bytes a lone lead byte would take along: a character with 0x5C as its
  // second byte, a two-byte and a four-byte character, digits, other awkward code points.
  const std::string around[] = {"",
                                "a",
                                "0",
                                "9",
                                utf8(u8"淺"),
                                utf8(u8"中"),
                                codePointToUtf8(0x80),
                                codePointToUtf8(0x10000),
                                codePointToUtf8(0xF7FE),
                                codePointToUtf8(0xF781),
                                codePointToUtf8(0xE78D)};
  for (char32_t c : awkward) {
    for (const std::string& before : {std::string(), std::string("x"), codePointToUtf8(0xF7FE)}) {
      for (const std::string& after : around) {
        const std::string s = before + codePointToUtf8(c) + after;
        ASSERT_EQ(textToUtf8(utf8ToText(s)), s) << testing::PrintToString(s);
      }
    }
  }
}

TEST(Encoding, AnEscapeTravelsAsItsByteOnlyWhereTheByteStandsAlone) {
  const struct {
    std::string utf8;
    Text text;
  } cases[] = {
      {"\xEF\x9E\x81", "\x81"},
      {"\xEF\x9E\x81 ", "\x81 "},
      // Before "a" or 淺 (9C 5C) the byte 0x81 would make 乤, or 仠 and a backslash.
      {"\xEF\x9E\x81"
       "a",
       "\xFE\x39\x81\x30"
       "a"},
      {"\xEF\x9E\x81\xE6\xB7\xBA", "\xFE\x39\x81\x30\x9C\x5C"},
      {codePointToUtf8(0xE78D), "\x84\x31\x82\x36"},
      {codePointToUtf8(0xE816), "\x95\x32\x90\x31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToText(c.utf8), c.text) << testing::PrintToString(c.utf8);
    EXPECT_EQ(textToUtf8(c.text), c.utf8) << testing::PrintToString(c.text);
  }
  // Where its byte would stand alone, a reserved form is read as the bytes it is.
  EXPECT_EQ(textToUtf8("\xFE\x39\x81\x30 "),
            "\xEF\x9F\xBE"
            "9\xEF\x9E\x81"
            "0 ");
}

// Every string of up to four code points from an alphabet of escapes, digits and characters
// that make escapes and reserved forms meet in every order.
TEST(Encoding, EveryShortStringOfEscapesAndDigitsComesBack) {
  const std::string alphabet[] = {codePointToUtf8(0xF780),
                                  codePointToUtf8(0xF781),
                                  codePointToUtf8(0xF784),
                                  codePointToUtf8(0xF7FE),
                                  "0",
                                  "1",
                                  "9",
                                  utf8(u8"淺"),
                                  codePointToUtf8(0xE78D),
                                  codePointToUtf8(0xF7FF)};
  std::vector<std::string> strings = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& s : strings)
      for (const std::string& piece : alphabet) longer.push_back(s + piece);
    for (const std::string& s : longer) ASSERT_EQ(textToUtf8(utf8ToText(s)), s);
    strings = std::move(longer);
  }
}

TEST(Encoding, EveryShortTextOfLeadsDigitsAndReservedBytesComesBack) {
  const char bytes[] = {'\x30', '\x36', '\x39', '\x5C', '\x80', '\x81', '\x84', '\x9C', '\xFE'};
  std::vector<Text> texts = {""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<Text> longer;
    for (const Text& t : texts)
      for (char b : bytes) longer.push_back(t + b);
    for (const Text& t : longer) {
      const std::string converted = textToUtf8(t);
      ASSERT_TRUE(isWellFormedUtf8(converted)) << testing::PrintToString(t);
      ASSERT_EQ(utf8ToText(converted), t) << testing::PrintToString(t);
    }
    texts = std::move(longer);
  }
}

// Random strings of code points drawn so that escapes, private-use code points, reserved
// forms' digits and characters of every length meet often.
TEST(Encoding, EveryUtf8StringComesBack) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> kind(0, 6), length(0, 16);
  std::uniform_int_distribution<char32_t> escape(0xF780, 0xF7FF), bmp(1, 0xFFFF), any(1, 0x10FFFF);
  std::uniform_int_distribution<size_t> privateUse(0, std::size(privateUseWithoutBytes) - 1);
  const char32_t near[] = {'0', '9', 0x6DFA /* 淺 */, 0xFE10, 0x20087, 0x9FB4, 0x80};
  std::uniform_int_distribution<size_t> nearby(0, std::size(near) - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (int n = length(random); n > 0; --n) {
      char32_t c = 0;
      switch (kind(random)) {
        case 0:
        case 1:
          c = escape(random);
          break;
        case 2:
          c = privateUseWithoutBytes[privateUse(random)];
          break;
        case 3:
          c = near[nearby(random)];
          break;
        case 4:
          c = bmp(random);
          break;
        default:
          c = any(random);
          break;
      }
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      s += codePointToUtf8(c);
    }
    ASSERT_EQ(textToUtf8(utf8ToText(s)), s) << testing::PrintToString(s);
  }
}

// Random Texts built of the forms that read as escapes or private-use code points, their
// pieces, and bytes that make them run on into each other.
TEST(Encoding, TextsOfReservedAndPrivateUseFormsComeBack) {
  const Text pieces[] = {"\xFE\x39\x81\x30",
                         "\xFE\x39\xFE\x30",
                         "\xFE\x39",
                         "\x39\xFE\x30",
                         "\x84\x31\x82\x36",
                         "\x95\x32\x90\x31",
                         "\x83\x39\xD8\x37",
                         "\xFE",
                         "\x81",
                         "\x30",
                         "\x9C\x5C",
                         "a",
                         "\x80"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 10);
  for (int round = 0; round < 20000; ++round) {
    Text t;
    for (int n = length(random); n > 0; --n) t += pieces[pick(random)];
    const std::string converted = textToUtf8(t);
    ASSERT_TRUE(isWellFormedUtf8(converted)) << testing::PrintToString(t);
    ASSERT_EQ(utf8ToText(converted), t) << testing::PrintToString(t);
  }
}

TEST(Encoding, OddUtf8HasADefinedText) {
  EXPECT_EQ(utf8ToText("a\xC3(b"), "a\xC3(b");            // a byte that is not UTF-8 stays
  EXPECT_EQ(utf8ToText(std::string("ab\0cd", 5)), "ab");  // a Text ends at a zero byte
}

}  // namespace
}  // namespace taotu
