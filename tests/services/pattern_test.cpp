#include "services/pattern.h"

#include <gtest/gtest.h>

namespace taotu {
namespace {

const Text kLinkPattern = "http:\\/\\/(.*?)\"";

std::vector<Text> matchTexts(const Text& source, const Text& subject) {
  Pattern pattern;
  EXPECT_TRUE(compilePattern(pattern, source)) << source;
  MatchList list = searchAll(pattern, subject);
  std::vector<Text> texts;
  for (int i = 1; i <= itemCount(list); ++i) texts.push_back(matchText(itemAt(list, i), subject));
  return texts;
}

TEST(SearchAll, FindsEverySuccessiveMatch) {
  struct Case {
    Text source, subject;
    std::vector<Text> expected;
  } cases[] = {
      {kLinkPattern, "no links here", {}},
      {kLinkPattern, "", {}},
      {"ab", "ababxab", {"ab", "ab", "ab"}},  // touching matches
      {kLinkPattern, "<a href=\"http://a.cn/x\n1.jpg\">", {"http://a.cn/x\n1.jpg\""}},
      {kLinkPattern, "HTTP://a.cn/1.jpg\"", {}},                    // case matters
      {kLinkPattern, "\x81http://a\"", {"http://a\""}},             // starts on a second byte
      {"a.b", "a\nb", {"a\nb"}},                                    // a dot takes a line break
      {"^a", "a\na", {"a", "a"}},                                   // ^ at a line start
      {"^a", "aa", {"a", "a"}},                                     // the resume point is a start
      {"\\bb", "ab", {}},                                           // no word start inside ab
      {"x*", "abc", {""}},                                          // empty at the start: ends
      {"c|(?=d)", "cdd", {"c", ""}},                                // any empty match ends it
      {"\xD6\xD0+", "\xD6\xD0\xD6\xD0", {"\xD6\xD0", "\xD6\xD0"}},  // + repeats one byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchTexts(c.source, c.subject), c.expected) << c.source << " in " << c.subject;
}

TEST(SearchAll, RecordsOffsetsFromTheStartOfTheWholeText) {
  Pattern pattern;
  ASSERT_TRUE(compilePattern(pattern, "(x)|(y)"));
  MatchList list = searchAll(pattern, "-y-x");
  ASSERT_EQ(itemCount(list), 2);
  Match second = itemAt(list, 2);
  ASSERT_EQ(second.size(), 3u);  // the whole match, then each group
  EXPECT_TRUE(second[0].matched);
  EXPECT_EQ(second[0].offset, 3);
  EXPECT_EQ(second[0].length, 1);
  EXPECT_TRUE(second[1].matched);
  EXPECT_EQ(second[1].offset, 3);
  EXPECT_FALSE(second[2].matched);
  EXPECT_FALSE(itemAt(list, 1)[1].matched);
  EXPECT_EQ(itemAt(list, 1)[2].offset, 1);
}

TEST(MatchText, GivesTheWholeMatchOrNothing) {
  Text subject = "src=\"http://img.cn/1.jpg\" x";
  Pattern pattern;
  ASSERT_TRUE(compilePattern(pattern, kLinkPattern));
  MatchList list = searchAll(pattern, subject);
  ASSERT_EQ(itemCount(list), 1);
  EXPECT_EQ(matchText(itemAt(list, 1), subject), "http://img.cn/1.jpg\"");
  EXPECT_TRUE(itemAt(list, 0).empty());
  EXPECT_TRUE(itemAt(list, 2).empty());
  EXPECT_EQ(matchText(itemAt(list, 2), subject), "");
  EXPECT_EQ(matchText(Match{SubMatch{0, 3, false}}, subject), "");
  EXPECT_EQ(matchText(Match{SubMatch{40, 3, true}}, subject), "");  // not this text's match
}

TEST(CompilePattern, KeepsTheOldExpressionWhenTheNewOneIsInvalid) {
  Pattern never;
  EXPECT_FALSE(compilePattern(never, "(abc"));
  EXPECT_EQ(itemCount(searchAll(never, "abc")), 0);

  Pattern pattern;
  ASSERT_TRUE(compilePattern(pattern, "b"));
  EXPECT_FALSE(compilePattern(pattern, "[b"));
  EXPECT_EQ(itemCount(searchAll(pattern, "abcb")), 2);
}

TEST(CompilePattern, IgnoresCaseOnlyWhenAsked) {
  Pattern pattern;
  ASSERT_TRUE(compilePattern(pattern, "http", false));
  EXPECT_EQ(itemCount(searchAll(pattern, "HTTP Http")), 2);
}

TEST(SearchAll, KeepsWhatWasFoundWhenTheEngineGivesUp) {
  // The nested repetition makes the engine's effort explode over a long run of x; it
  // stops with an error, and the match found before that search stands.
  Text subject = "a" + Text(200, 'x');
  EXPECT_EQ(matchTexts("a|(x+x+)+y", subject), std::vector<Text>{"a"});
}

}  // namespace
}  // namespace taotu
