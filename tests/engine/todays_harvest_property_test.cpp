// The rules of today's pages over random bytes and over mutated era fixtures: nothing
// crashes or hangs, every address that comes out is absolute http or https and well formed,
// and every span lies inside the text, in order, each on bytes of its own.
#include <gtest/gtest.h>

#include <random>

#include "engine/todays/item_pictures.h"
#include "engine/todays/address_forms.h"
#include "engine/todays/sheet_addresses.h"
#include "engine/todays/item_id.h"
#include "engine/todays/description.h"
#include "tests/engine/todays_eras.h"

namespace taotu::test {
namespace {

// In the C locale this means ASCII letters, digits, '.', '-' and '_'. The cast keeps bytes above
// 0x7F from reaching isalnum as negative values.
bool isHostByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// scheme://host[:port] and then nothing or a path, query or fragment of printable ASCII that
// holds nothing that ends an address.
::testing::AssertionResult wellFormed(const Text& address) {
  size_t at = address.starts_with("http://") ? 7 : address.starts_with("https://") ? 8 : 0;
  if (at == 0) return ::testing::AssertionFailure() << "not http(s): " << address;
  const size_t host = at;
  while (at < address.size() && isHostByte(address[at])) ++at;
  if (at == host || !std::isalnum(static_cast<unsigned char>(address[host])) ||
      !std::isalnum(static_cast<unsigned char>(address[at - 1])))
    return ::testing::AssertionFailure() << "no host: " << address;
  if (at < address.size() && address[at] == ':') {
    const size_t port = ++at;
    while (at < address.size() && std::isdigit(static_cast<unsigned char>(address[at]))) ++at;
    if (at == port) return ::testing::AssertionFailure() << "empty port: " << address;
  }
  if (at < address.size() && std::string_view("/?#").find(address[at]) == std::string::npos)
    return ::testing::AssertionFailure() << "no path after the host: " << address;
  for (; at < address.size(); ++at) {
    const auto c = static_cast<unsigned char>(address[at]);
    // Space, control bytes, bytes from 0x7F up, and these quoting and closing bytes all fail. For
    // example, a ')' left over from url(...) would fail.
    if (c <= 0x20 || c >= 0x7F || std::string_view("\"'<>\\`{}|^)").find(c) != std::string::npos)
      return ::testing::AssertionFailure() << "byte " << int(c) << " in " << address;
  }
  return ::testing::AssertionSuccess();
}

// Spans must be non-empty, inside the text, and each must start at or after the previous one's
// end. Spans (0,5) then (5,3) pass; (0,5) then (4,2) fail.
void expectSound(const Text& text, const std::vector<FoundAddress>& found) {
  size_t end = 0;
  for (const FoundAddress& one : found) {
    EXPECT_TRUE(wellFormed(one.address));
    EXPECT_GE(one.offset, end) << one.address;
    EXPECT_GT(one.length, 0u) << one.address;
    EXPECT_LE(one.offset + one.length, text.size()) << one.address;
    end = one.offset + one.length;
  }
}

// Everything the wiring will call, over one text taken as a page, a description and a sheet.
void exercise(const Text& text) {
  // The second base is a file: address. Since wellFormed demands http(s), a relative address must
  // not come out resolved against it.
  const Text base = "http://127.0.0.1:8080/item.htm?id=1";
  expectSound(text, findAddresses(text, base));
  expectSound(text, findAddresses(text, "file:///tmp/saved.html"));
  expectSound(text, findSheetAddresses(text, "https://a.cn/css/x.css"));
  // Every candidate must also carry a non-empty kind.
  for (const PictureCandidate& picture : itemPictures(text, base)) {
    EXPECT_TRUE(wellFormed(picture.address));
    EXPECT_FALSE(picture.kind.empty());
  }
  for (const Text& address : descriptionAddresses(text, base)) EXPECT_TRUE(wellFormed(address));
  for (const Text& address : styleSheetAddresses(text, base)) EXPECT_TRUE(wellFormed(address));
  for (const PictureCandidate& picture : sheetPictures(text, base))
    EXPECT_TRUE(wellFormed(picture.address));
  // The description extracted from the text is what both descriptionPictures and
  // composeDescriptionPage receive.
  const Text html = descriptionHtml(text);
  for (const PictureCandidate& picture : descriptionPictures(html, base))
    EXPECT_TRUE(wellFormed(picture.address));
  const Text page =
      composeDescriptionPage(html, base, [](const Text& a) { return a.substr(8, 5); });
  // The composed page must name gb18030 whatever the input was.
  EXPECT_NE(page.find("gb18030"), std::string::npos);
  // The item id, when there is one, is digits only.
  for (char c : pageItemId(text, base)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)));
}

// Pieces of every form the scanner reads, so that random texts meet its edges often.
const std::vector<std::string> kPieces = {"//",
                                          "\\/\\/",
                                          "\\u002F\\u002f",
                                          "http:",
                                          "https:",
                                          "HTTP:",
                                          "file:",
                                          "a.cn",
                                          "127.0.0.1:80",
                                          "/imgextra/",
                                          "/tps/",
                                          ".jpg",
                                          ".png_50x50.jpg",
                                          "_.webp",
                                          ".220x220.jpg",
                                          "?x-oss-process=",
                                          "\"",
                                          "'",
                                          "\\\"",
                                          "&quot;",
                                          "&amp;",
                                          ",",
                                          ")",
                                          "(",
                                          "url(",
                                          "image-set(",
                                          "<img ",
                                          "<a href=",
                                          "</a>",
                                          ">",
                                          "<",
                                          "=",
                                          ":",
                                          "[",
                                          "]",
                                          "{",
                                          "}",
                                          "data-src=",
                                          "poster=",
                                          "images:",
                                          "\"pic\":",
                                          ";1:2;",
                                          "descUrl",
                                          "httpsDescUrl",
                                          "g_config.dynamicScript(",
                                          "location.protocol",
                                          " ? ",
                                          " : ",
                                          "var desc='",
                                          "{\"content\":\"",
                                          "itemId",
                                          "\"offerId\":",
                                          "id=",
                                          "/offer/",
                                          "<link rel=stylesheet href=",
                                          "<!-- saved from url=(0010)",
                                          "<meta charset=",
                                          "\\u",
                                          "\\",
                                          "\x81",
                                          "\x95\\",
                                          "宝贝",
                                          " ",
                                          "\n"};

// Each part is, with chance 1 in 4, a single random byte from 1 to 255, otherwise one whole piece.
// The text therefore never holds a zero byte, and zero parts give an empty text.
std::string randomText(std::mt19937& random, size_t parts) {
  std::uniform_int_distribution<size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> byte(1, 255), kind(0, 3);
  std::string text;
  for (size_t i = 0; i < parts; ++i)
    text += kind(random) == 0 ? std::string(1, static_cast<char>(byte(random)))
                              : kPieces[piece(random)];
  return text;
}

// A fixed seed makes every failure repeatable. Each of 1500 texts has 0 to 400 parts.
TEST(TodaysHarvestProperty, RandomTextsGiveOnlySoundAddresses) {
  std::mt19937 random(20240305);
  std::uniform_int_distribution<size_t> parts(0, 400);
  for (int round = 0; round < 1500; ++round) exercise(randomText(random, parts(random)));
}

// Every era's page, description and sheet, as documentText reads their bytes, each give 60 mutated
// copies.
TEST(TodaysHarvestProperty, MutatedErasGiveOnlySoundAddresses) {
  std::mt19937 random(7);
  std::vector<Text> documents;
  for (const Era& era : eras())
    for (const EraDocument* document : {&era.page, &era.description, &era.sheet})
      documents.push_back(documentText(eraBody(document->fixture)).text);
  for (const Text& original : documents) {
    for (int round = 0; round < 60; ++round) {
      // Each round mutates a fresh copy of the document, so edits never pile up across rounds.
      Text text = original;
      std::uniform_int_distribution<int> edits(1, 12);
      // 1 to 12 edits per copy. The loop stops once the text is empty, because the position range
      // below needs at least one byte.
      for (int edit = edits(random); edit > 0 && !text.empty(); --edit) {
        std::uniform_int_distribution<size_t> at(0, text.size() - 1), length(0, 40);
        const size_t where = at(random);
        // mt19937 gives 32-bit values, so the four kinds of edit are equally likely. The erase
        // removes up to 40 bytes, clamped at the end of the text.
        switch (random() % 4) {
          case 0:
            text.erase(where, length(random));
            break;
          case 1:
            // Inserts three random parts at the position.
            text.insert(where, randomText(random, 3));
            break;
          case 2:
            // Overwrites one byte with a value from 1 to 255, never zero.
            text[where] = static_cast<char>(random() % 255 + 1);
            break;
          default:
            // Cuts the text at the position. At position 0 the text becomes empty and the edits
            // end.
            text.resize(where);
        }
      }
      exercise(text);
    }
  }
}

}  // namespace
}  // namespace taotu::test
