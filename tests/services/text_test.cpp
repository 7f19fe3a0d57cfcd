#include "services/text.h"

#include <gtest/gtest.h>

#include <random>

namespace taotu {
namespace {

// "中" is D6 D0; "\x81\x5C" is a GBK character whose second byte is a backslash.
const Text kLeadThenA =
    "\x81"
    "a";

TEST(FindText, WalksByCharacters) {
  struct Case {
    Text haystack, needle;
    int expected;
  } cases[] = {
      {"abc", "abcd", -1},       // needle longer than haystack
      {"", "a", -1},             // empty haystack
      {"abc", "", 1},            // empty needle, non-empty haystack
      {"", "", -1},              // both empty
      {"abc", "ab", 1},          // at the very start
      {"xxabc", "bc", 4},        //
      {"\xD6\xD0", "\xD0", -1},  // only as the second byte of a character
      {kLeadThenA, "a", -1},     // ASCII right after a lead byte is swallowed
      {"\x81\x5C"
       "\\",
       "\\", 3},               // the real backslash, not the second byte
      {"ABC", "abc", -1},      // case matters
      {"ab\x81", "\x81", -1},  // a lone lead byte at the end ends the walk
  };
  for (const Case& c : cases)
    EXPECT_EQ(findText(c.haystack, c.needle), c.expected) << c.haystack << " / " << c.needle;
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
  struct Case {
    Text source, search, replacement, expected;
  } cases[] = {
      {"a)b)c", ")", "", "abc"},              // omitted replacement removes
      {"abc", "x", "y", "abc"},               // absent search text
      {"aaa", "aa", "b", "ba"},               // no overlap, the third a stays
      {"ab", "a", "aa", "aab"},               // the replacement is not searched again
      {"", "a", "b", ""},                     // empty source
      {"abc", "", "x", "abc"},                // empty search text
      {"\xD6\xD0", "\xD0", "x", "\xD6\xD0"},  // inside a character: untouched
      {"\x81\x5C\\", "\\", "/", "\x81\x5C/"},
      {"a\x81", "a", "b", "b\x81"},  // a lone lead byte at the end is copied
      {"xx", "xx", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(replaceAll(c.source, c.search, c.replacement), c.expected) << c.source;
}

TEST(SplitText, MakesNoEmptyLastPiece) {
  struct Case {
    Text t, delimiter;
    TextList expected;
  } cases[] = {
      {"", "/", {}},
      {"abc", "", {"abc"}},
      {"abc", "/", {"abc"}},
      {"a//b", "/", {"a", "", "b"}},
      {"a/", "/", {"a"}},
      {"/", "/", {""}},
      {"/a", "/", {"", "a"}},
      {"\x81/x", "/", {"\x81/x"}},  // the slash is the second byte of a character
      {"a&id=1&id=2", "id=", {"a&", "1&", "2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitText(c.t, c.delimiter), c.expected) << c.t;
}

// The character walk spelled out step by step: where it meets the needle.
std::vector<size_t> walkMatches(const Text& t, const Text& needle) {
  std::vector<size_t> matches;
  size_t at = 0;
  while (at + needle.size() <= t.size()) {
    const bool lead = static_cast<unsigned char>(t[at]) >= 0x80;
    if (lead && at + 1 == t.size()) break;
    if (t.compare(at, needle.size(), needle) == 0) {
      matches.push_back(at);
      at += needle.size();
    } else {
      at += lead ? 2 : 1;
    }
  }
  return matches;
}

TEST(CharacterWalk, FastSearchAgreesWithTheWalkOnRandomText) {
  std::mt19937 random(20261212);
  const char alphabet[] = {'a', '/', '\\', '\x81', '\xD6', '\x2F', 'b'};
  const auto randomText = [&](size_t most) {
    Text t(1 + random() % most, 'a');
    for (char& c : t) c = alphabet[random() % sizeof alphabet];
    return t;
  };
  for (int round = 0; round < 20000; ++round) {
    const Text t = randomText(12), needle = randomText(3);
    const std::vector<size_t> matches = walkMatches(t, needle);
    TextList pieces;
    Text replaced;
    size_t start = 0;
    for (size_t match : matches) {
      pieces.push_back(t.substr(start, match - start));
      replaced += t.substr(start, match - start) + "#";
      start = match + needle.size();
    }
    if (start < t.size()) pieces.push_back(t.substr(start));
    replaced += t.substr(start);

    ASSERT_EQ(findText(t, needle), matches.empty() ? -1 : int(matches[0]) + 1) << round;
    ASSERT_EQ(splitText(t, needle), pieces) << round;
    ASSERT_EQ(replaceAll(t, needle, "#"), replaced) << round;
  }
}

TEST(ItemAt, GivesEmptyTextOutsideTheList) {
  const TextList list = {"a", "b"};
  EXPECT_EQ(itemCount(list), 2);
  EXPECT_EQ(itemAt(list, 1), "a");
  EXPECT_EQ(itemAt(list, 2), "b");
  EXPECT_EQ(itemAt(list, 0), "");
  EXPECT_EQ(itemAt(list, 3), "");
  EXPECT_EQ(itemAt({}, 1), "");
}

TEST(CompareAndCut, AreByteExact) {
  EXPECT_EQ(compareText(Text(), ""), 0);
  EXPECT_NE(compareText("abc", "ABC"), 0);
  EXPECT_LT(compareText("ab", "abc"), 0);
  EXPECT_GT(compareText("\x81", "a"), 0);  // bytes compare unsigned
  EXPECT_EQ(textRight("abc", 6), "abc");
  EXPECT_EQ(textRight("abc", 0), "");
  EXPECT_EQ(textRight("abc", -1), "");
  EXPECT_EQ(textRight("a\xD6\xD0", 1), "\xD0");
  EXPECT_EQ(concatText("a", "b", Text("c")), "abc");
  EXPECT_EQ(textLength("中"), 2);  // literals here are GBK
}

TEST(Conversions, WriteNumbersAsTheProgramAlwaysHas) {
  EXPECT_EQ(charFromCode(65), "A");
  EXPECT_EQ(charFromCode(256), "");
  EXPECT_EQ(charFromCode(256 + 66), "B");
  EXPECT_EQ(intToText(-5), "-5");
  EXPECT_EQ(intToText(2024), "2024");
  struct Case {
    double x;
    Text expected;
  } reals[] = {{9.0, "9"},
               {0.0, "0"},
               {1.5, "1.5"},
               {10.0, "10"},
               {0.1, "0.1"},
               {1.0 / 3, "0.3333333333333"},
               {1e13, "1e+013"},
               {1e-5, "1e-005"},
               {-2.0, "-2"},
               {1.5e300, "1.5e+300"},
               {123456789012.0, "123456789012"}};
  for (const Case& c : reals) EXPECT_EQ(realToText(c.x), c.expected) << c.x;
}

TEST(Conversions, RoundAsTheNamingRulesNeed) {
  EXPECT_EQ(floorToInt(1.9), 1);
  EXPECT_EQ(floorToInt(2.0), 2);
  EXPECT_EQ(floorToInt(1.9999999999995), 2);
  EXPECT_EQ(floorToInt(-1.5), -2);
  EXPECT_EQ(floorToInt(0.1 + 0.9), 1);
  EXPECT_EQ(floorToInt(1e300), 2147483647);  // held to 32 bits, never undefined
  EXPECT_DOUBLE_EQ(realModulo(23.0, 10.0), 3.0);
  EXPECT_DOUBLE_EQ(realModulo(20.0, 10.0), 0.0);
  EXPECT_DOUBLE_EQ(realModulo(-3.0, 10.0), -3.0);
  EXPECT_EQ(realToInt(-2.7), -2);
  EXPECT_EQ(realToInt(2.7), 2);
  EXPECT_EQ(realToInt(-1e300), -2147483647 - 1);
}

TEST(Conversions, BytesBecomeTextUpToTheFirstZero) {
  EXPECT_EQ(bytesToText(Bytes{'a', 'b', 'c', 'd', 0, 'e'}), "abcd");
  EXPECT_EQ(bytesToText(Bytes{0, 'a'}), "");
  EXPECT_EQ(bytesToText(Bytes{}), "");
  EXPECT_EQ(textToBytes("ab"), (Bytes{'a', 'b'}));
  EXPECT_TRUE(textToBytes("").empty());
}

}  // namespace
}  // namespace taotu
