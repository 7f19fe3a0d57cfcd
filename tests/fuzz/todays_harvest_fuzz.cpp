// The rules of today's pages over any page, description and style sheet (the input cut at its
// first two zero bytes): nothing crashes, every address that comes out is absolute http or
// https with a host and no byte that ends an address, every picture has a kind, the item
// number is digits, and the local description page keeps nothing that would run code.
#include <algorithm>

#include "engine/saved_page.h"
#include "engine/todays/description.h"
#include "engine/todays/facts_file.h"
#include "engine/todays/item_facts.h"
#include "engine/todays/item_id.h"
#include "engine/todays/item_page.h"
#include "engine/todays/item_pictures.h"
#include "engine/todays/item_videos.h"
#include "engine/todays/links.h"
#include "engine/todays/saved_copies.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using taotu::Text;
using taotu::fuzz::check;

bool wellFormed(const Text& address) {
  const size_t host = address.starts_with("http://") ? 7 : address.starts_with("https://") ? 8 : 0;
  if (host == 0 || host == address.size() || address[host] == '/' || address[host] == ':')
    return false;
  return std::none_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' ||
           c == '\\';
  });
}

void checkPictures(const std::vector<taotu::PictureCandidate>& pictures, const char* what) {
  for (const taotu::PictureCandidate& picture : pictures) {
    check(wellFormed(picture.address), what);
    check(!picture.kind.empty() && picture.kind == taotu::pictureKind(picture.address),
          "a picture has its own kind");
  }
}

void checkAddresses(const taotu::TextList& addresses, const char* what) {
  for (const Text& address : addresses) check(wellFormed(address), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> in = taotu::fuzz::pieces(data, size, 3);
  const Text& page = in[0];
  const Text& document = in[1];
  const Text& sheet = in[2];
  // A live page's address, or the one a saved page names for itself.
  const Text saved = taotu::savedPageAddress(page);
  check(saved.empty() || wellFormed(saved), "a saved page's address is well formed");
  // A mobile page's desktop page, by an address as the user may give any.
  const Text instead = taotu::desktopPageInstead(page.substr(0, page.find_first_of(" \r\n")));
  check(
      instead.empty() || (wellFormed(instead) && instead.find("://item.taobao.com") != Text::npos),
      "a desktop page instead is a well formed item.taobao.com address");
  for (const Text& pageAddress : {Text("http://127.0.0.1:8080/item.htm?id=1"), saved}) {
    checkPictures(taotu::itemPictures(page, pageAddress), "an item picture is well formed");
    checkAddresses(taotu::itemVideos(page, pageAddress), "a video address is well formed");
    // A saved page's own copies: each is one plain name in its folder, or a web address.
    const taotu::SavedCopies copies("/saved/item.html");
    for (const taotu::PictureCandidate& picture : taotu::itemPictures(page, pageAddress, copies))
      check(copies.holds(picture.address) || wellFormed(picture.address),
            "an item picture is a copy in the page's own folder or well formed");
    // The facts file keeps one fact a line, whatever the page holds.
    const taotu::ItemFacts facts = taotu::itemFacts(page, pageAddress, copies);
    const Text file = taotu::factsFileText(facts);
    check(static_cast<size_t>(std::count(file.begin(), file.end(), '\n')) ==
              facts.choices.size() + !facts.title.empty() + !facts.shop.empty() +
                  !facts.price.empty(),
          "a fact is one line of the facts file");
    const taotu::TextList documents = taotu::descriptionAddresses(page, pageAddress);
    checkAddresses(documents, "a description address is well formed");
    const taotu::TextList sheets = taotu::styleSheetAddresses(page, pageAddress);
    checkAddresses(sheets, "a style sheet address is well formed");
    const Text id = taotu::pageItemId(page, pageAddress);
    check(std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }),
          "the item number is digits");

    const Text documentAddress = documents.empty() ? pageAddress : documents.front();
    const Text html = taotu::descriptionHtml(document);
    const std::vector<taotu::PictureCandidate> described =
        taotu::descriptionPictures(html, documentAddress);
    checkPictures(described, "a description picture is well formed");
    checkPictures(taotu::sheetPictures(sheet, sheets.empty() ? pageAddress : sheets.front()),
                  "a style sheet picture is well formed");

    const Text composed = taotu::composeDescriptionPage(
        {{html, documentAddress}, {page, pageAddress}}, [&described](const Text& address) {
          return !described.empty() && address == described.front().address ? Text("A0.jpg")
                                                                            : Text();
        });
    check(taotu::withoutScripts(composed) == composed,
          "the local description page holds nothing that runs code");
  }
  return 0;
}
