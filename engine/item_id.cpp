#include "engine/item_id.h"

#include <algorithm>

#include "engine/address_forms.h"
#include "engine/ascii.h"

namespace taotu {
namespace {

using namespace ascii;

// A tag or comment longer than this is not one a page writes.
constexpr size_t kLongestTag = 4096;

Text digitsAt(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  return Text(text.substr(at, end - at));
}

// The first address written in the text that names an item.
Text firstItemIdIn(const Text& text) {
  for (const FoundAddress& found : findAddresses(text, "")) {
    Text id = itemIdOfAddress(found.address);
    if (!id.empty()) return id;
  }
  return {};
}

// "<!-- saved from url=(0055)https://item.taobao.com/item.htm?id=5… -->"
Text savedFromId(const Text& page) {
  const size_t mark = page.find("<!-- saved from url=(");
  if (mark == npos) return {};
  const size_t end = std::min(page.find("-->", mark), mark + kLongestTag);
  return firstItemIdIn(page.substr(mark, end - mark));
}

// <link rel="canonical" href="…?id=N">
Text canonicalId(const Text& page) {
  for (size_t tag = findNoCase(page, "<link"); tag != npos;
       tag = findNoCase(page, "<link", tag + 5)) {
    const size_t end = std::min(page.find('>', tag), tag + kLongestTag);
    const std::string_view element = std::string_view(page).substr(tag, end - tag);
    if (findNoCase(element, "canonical") == npos) continue;
    Text id = firstItemIdIn(page.substr(tag, end - tag));
    if (!id.empty()) return id;
  }
  return {};
}

// The digits of `key` written as a script key at `at`: "key":"N", key: N, \"key\":\"N\",
// &quot;key&quot;:N. Empty when it is not followed that way.
Text keyedDigits(std::string_view text, size_t at, std::string_view key) {
  if (at > 0 && (isAlnum(text[at - 1]) || text[at - 1] == '_')) return {};  // part of a longer name
  size_t value = at + key.size();
  bool separated = false;
  while (value < text.size()) {
    if (text.compare(value, 6, "&quot;") == 0) {
      value += 6;
    } else if (text[value] == '"' || text[value] == '\'' || text[value] == '\\' ||
               text[value] == ' ') {
      ++value;
    } else if (!separated && (text[value] == ':' || text[value] == '=')) {
      separated = true;
      ++value;
    } else {
      break;
    }
  }
  return separated ? digitsAt(text, value) : Text();
}

}  // namespace

Text itemIdOfAddress(std::string_view address) {
  const size_t queryStart = address.find('?');
  if (queryStart != npos) {
    // A parameter named exactly "id" ("&amp;" when it came from markup as written).
    for (size_t at = address.find("id=", queryStart); at != npos;
         at = address.find("id=", at + 3)) {
      const char before = address[at - 1];
      if (before != '?' && before != '&' && before != ';') continue;
      Text id = digitsAt(address, at + 3);
      if (!id.empty()) return id;
    }
  }
  const size_t offer = address.find("/offer/");
  if (offer != npos) {
    Text id = digitsAt(address, offer + 7);
    if (!id.empty() && address.compare(offer + 7 + id.size(), 4, ".htm") == 0) return id;
  }
  return {};
}

Text scriptItemId(std::string_view text) {
  for (std::string_view key : {"itemId", "offerId"}) {
    for (size_t at = text.find(key); at != npos; at = text.find(key, at + key.size())) {
      Text id = keyedDigits(text, at, key);
      if (!id.empty()) return id;
    }
  }
  return {};
}

Text pageItemId(const Text& page, const Text& pageAddress) {
  for (Text id : {itemIdOfAddress(pageAddress), savedFromId(page), canonicalId(page)})
    if (!id.empty()) return id;
  return scriptItemId(page);
}

}  // namespace taotu
