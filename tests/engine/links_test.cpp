// Link harvesting and clean-up: the removal lists in their order, the image tests, the file
// name an address gives, and the two patterns over awkward text.
#include "engine/original/links.h"

#include <gtest/gtest.h>

namespace taotu {
namespace {

struct Cleaned {
  Text link;
  Text expected;
};

TEST(Links, ItemPageSuffixesAreRemovedInListOrderThenWebp) {
  for (const Cleaned& c : {
           Cleaned{"http://a/x.jpg_60x60.jpg", "http://a/x.jpg"},
           // The shorter "_60x60.jpg" does not occur in it; the q90 entry removes it whole.
           Cleaned{"http://a/x.jpg_60x60q90.jpg", "http://a/x.jpg"},
           Cleaned{"http://a/x.jpg_.webp", "http://a/x.jpg"},
           Cleaned{"http://a/x.jpg_310x310.jpg_.webp", "http://a/x.jpg"},
           Cleaned{"http://a/x.jpg_64x64.jpg?t=1", "http://a/x.jpg?t=1"},
           // A removal can make an earlier entry appear; it is not looked for again.
           Cleaned{"http://a/x.jpg_60x6_230x230.jpg0.jpg", "http://a/x.jpg_60x60.jpg"},
           // ...while a later entry made by an earlier removal is still removed.
           Cleaned{"http://a/x.jpg_230x2_60x60.jpg30.jpg", "http://a/x.jpg"},
           // "_.webp" goes last, so a webp suffix made by a removal goes too.
           Cleaned{"http://a/x.jpg_._60x60.jpgwebp", "http://a/x.jpg"},
           Cleaned{"http://a/x.JPG_60x60.JPG", "http://a/x.JPG_60x60.JPG"},
       })
    EXPECT_EQ(stripThumbSuffixes(c.link, itemPageSuffixes), c.expected) << c.link;
}

TEST(Links, PageLinkSuffixesAreTheirOwnShortList) {
  EXPECT_EQ(stripThumbSuffixes("http://a/x.jpg_160x160.jpg", pageLinkSuffixes), "http://a/x.jpg");
  EXPECT_EQ(stripThumbSuffixes("http://a/x.jpg_60x60.jpg", pageLinkSuffixes),
            "http://a/x.jpg_60x60.jpg");
  EXPECT_EQ(stripThumbSuffixes("http://a/s.css_.webp", pageLinkSuffixes), "http://a/s.css");
}

TEST(Links, StripQuotesTakesBracketsAndBothQuotesOnly) {
  EXPECT_EQ(stripQuotes("http://a/b.jpg')\""), "http://a/b.jpg");
  // Description links keep their size suffix: they only lose quotes and brackets.
  EXPECT_EQ(stripQuotes("http://a/b.jpg_310x310.jpg\""), "http://a/b.jpg_310x310.jpg");
  EXPECT_EQ(stripQuotes("http://a/(b).jpg"), "http://a/(b.jpg");
}

TEST(Links, KindPrefersJpgThenGifThenPng) {
  struct Kind {
    Text link;
    bool image;
    Text kind;
  };
  for (const Kind& k : {
           Kind{"http://a/b.png", true, ".png"},
           Kind{"http://a/b.gif", true, ".gif"},
           Kind{"http://a/b.gif?x.jpg", true, ".jpg"},
           Kind{"http://a/b.png?x.gif", true, ".gif"},
           Kind{"http://a/b.jpg.png", true, ".jpg"},
           Kind{"http://a/b.JPG", false, ""},
           Kind{"http://a/b.css", false, ""},
       }) {
    EXPECT_EQ(isImageLink(k.link), k.image) << k.link;
    if (k.image) {
      EXPECT_EQ(imageKind(k.link), k.kind) << k.link;
    }
  }
}

TEST(Links, FileNameFromAddressTakesTheLastPiece) {
  for (const Cleaned& c : {
           Cleaned{"http://a/b/c.jpg", "c.jpg"},
           Cleaned{"http://a/c.jpg?x=1", "c.jpg?x=1"},
           Cleaned{"a/", "a"},
           Cleaned{"a//", ""},
           Cleaned{"/", ""},
           Cleaned{"c.jpg", "c.jpg"},
           Cleaned{"http://a/..\\..\\x.jpg", "..\\..\\x.jpg"},
       })
    EXPECT_EQ(fileNameFromAddress(c.link), c.expected) << c.link;
}

TEST(Links, FolderWithBackslashAddsOneOnlyWhenMissing) {
  EXPECT_EQ(folderWithBackslash("/tmp\\a"), "/tmp\\a\\");
  EXPECT_EQ(folderWithBackslash("/tmp\\a\\"), "/tmp\\a\\");
  EXPECT_EQ(folderWithBackslash(""), "\\");
}

TEST(Links, PathElementMakesHostileNamesOneName) {
  for (const Cleaned& c : {
           Cleaned{"x.jpg", "x.jpg"},
           Cleaned{"..\\..\\x.jpg", ".._.._x.jpg"},
           Cleaned{"a/b.jpg", "a_b.jpg"},
           Cleaned{"\\", "_"},
           Cleaned{"..", ""},
           Cleaned{".", ""},
           Cleaned{"", ""},
           Cleaned{"图片.jpg", "图片.jpg"},
           // A GBK character whose second byte is a backslash stays one character.
           Cleaned{"\x95\x5C.jpg", "\x95\x5C.jpg"},
       })
    EXPECT_EQ(pathElement(c.link), c.expected) << c.link;
}

TEST(Links, LinkPatternRunsToTheNextDoubleQuote) {
  EXPECT_EQ(harvestLinks("<img src=\"http://a/\r\nb.jpg\"><a href=\"http://c\">", linkPattern),
            (TextList{"http://a/\r\nb.jpg\"", "http://c\""}));
  // Matches that touch are both found.
  EXPECT_EQ(harvestLinks("http://a\"http://b\"", linkPattern),
            (TextList{"http://a\"", "http://b\""}));
  EXPECT_EQ(harvestLinks("see http://a/b.jpg and no quote", linkPattern), TextList{});
  EXPECT_EQ(harvestLinks("", linkPattern), TextList{});
}

TEST(Links, SheetImagePatternRunsToTheNextBracket) {
  const TextList found = harvestLinks(
      ".a{background:url(http://a/b.png) no-repeat}\n.b{background:url(https://a/s.jpg)}\n"
      ".c{background:url(../r.jpg)}\n.d{background:url(\"http://a/q.gif\")}",
      sheetImagePattern);
  EXPECT_EQ(found, (TextList{"http://a/b.png)", "http://a/q.gif\")"}));
  EXPECT_TRUE(isImageLink(found[0]));
  EXPECT_EQ(imageKind(found[0]), ".png");
  EXPECT_EQ(stripQuotes(found[0]), "http://a/b.png");
  EXPECT_EQ(stripQuotes(found[1]), "http://a/q.gif");
}

}  // namespace
}  // namespace taotu
