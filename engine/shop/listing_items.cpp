/*
 * Collects the items a listing page names, as address and key, in page order. Three sources add
 * candidates with their byte offset: item links resolved against the page's base, script numbers
 * under known names, and start tags that carry item data. Entries inside a record marked as a paid
 * placement are skipped. listedItems sorts by offset and keeps one entry per key.
 */
#include "engine/shop/listing_items.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "engine/ascii.h"
#include "engine/html_tokens.h"
#include "engine/saved_page.h"
#include "engine/shop/item_key.h"
#include "engine/todays/address_forms.h"
#include "engine/todays/item_id.h"

namespace taotu {
namespace {

using namespace ascii;

// How far around a number the walk looks for the script record it stands in.
constexpr size_t kReach = 2048;

struct Candidate {
  size_t offset;
  ListedItem item;
  bool linked;  // named by a link, not only by a number
};

bool isHttp(std::string_view address) {
  return startsWithNoCase(address, 0, "http://") || startsWithNoCase(address, 0, "https://");
}

// The address relative links and numbers resolve against: a saved page's own.
Text baseOf(const Text& page, const Text& pageAddress) {
  // A page fetched over http or https is its own base; a saved page falls back to the address it
  // was saved from, then to a fixed item host so that links and numbers still resolve.
  if (isHttp(pageAddress)) return pageAddress;
  Text saved = savedPageAddress(page);
  return isHttp(saved) ? saved : Text("https://item.taobao.com/");
}

std::string_view schemeOf(std::string_view base) {
  return startsWithNoCase(base, 0, "https:") ? "https" : "http";
}

// A paid placement: the script record around the number says "p4p" (Taobao's ads among
// search results and shop lists).
bool isPaidPlacement(std::string_view page, size_t offset) {
  int depth = 0;
  size_t open = npos;
  // Walks back at most kReach bytes, stepping over balanced {...} pairs, to the "{" that encloses
  // the offset.
  for (size_t at = offset; at > 0 && offset - at < kReach; --at) {
    const char c = page[at - 1];
    if (c == '}') ++depth;
    if (c == '{' && depth-- == 0) {
      open = at - 1;
      break;
    }
  }
  if (open == npos) return false;
  depth = 0;
  size_t close = std::min(page.size(), offset + kReach);
  for (size_t at = offset; at < close; ++at) {
    if (page[at] == '{') ++depth;
    if (page[at] == '}' && depth-- == 0) {
      close = at;
      break;
    }
  }
  // A "p4p" between the braces marks the record: {"nid":"5","p4p":"1"} skips item 5. With no
  // enclosing "{" the entry is kept.
  return findNoCase(page.substr(open, close - open), "p4p") != npos;
}

void addLinks(const Text& page, const Text& base, std::vector<Candidate>& found) {
  for (const FoundAddress& address : findAddresses(page, base)) {
    const Text key = itemKeyOfAddress(address.address);
    if (key.empty() || isPaidPlacement(page, address.offset)) continue;
    found.push_back({address.offset, {canonicalItemAddress(address.address), key}, true});
  }
}

void addNumbers(const Text& page, std::string_view scheme, Marketplace pageMarketplace,
                std::vector<Candidate>& found) {
  struct Key {
    std::string_view name;
    Marketplace marketplace;
  };
  const Marketplace own =
      pageMarketplace == Marketplace::None ? Marketplace::Taobao : pageMarketplace;
  for (const Key key : {Key{"nid", Marketplace::Taobao}, Key{"auctionId", Marketplace::Taobao},
                        Key{"itemId", own}, Key{"offerId", Marketplace::Alibaba1688}}) {
    for (size_t at = page.find(key.name); at != npos;
         at = page.find(key.name, at + key.name.size())) {
      const Text itemKeyText = itemKey(key.marketplace, keyedDigits(page, at, key.name));
      if (itemKeyText.empty() || isPaidPlacement(page, at)) continue;
      found.push_back({at, {itemAddressOfKey(itemKeyText, scheme), itemKeyText}, false});
    }
  }
}

std::string_view attributeValue(std::string_view page, const HtmlToken& tag,
                                std::string_view name) {
  for (const HtmlAttribute& attribute : tag.attributes) {
    const std::string_view attributeName =
        page.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
    // Names pass through lowerName before the comparison, and the first match wins; an absent
    // attribute gives an empty view, which the callers treat like an empty value.
    if (lowerName(attributeName) == name)
      return page.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
  }
  return {};
}

bool hasClassWord(std::string_view classes, std::string_view word) {
  for (size_t at = 0; at < classes.size();) {
    // Class words are split on HTML whitespace and compared whole: "item odd" has "item", "items"
    // does not.
    const size_t end = std::min(classes.find_first_of(" \t\r\n\f", at), classes.size());
    if (classes.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

// A list's <dl class="item" data-id="N">, or any element's data-itemid or data-offerid: a
// list's entries whose links a script draws.
void addListEntries(const Text& page, std::string_view scheme, Marketplace pageMarketplace,
                    std::vector<Candidate>& found) {
  const Marketplace own =
      pageMarketplace == Marketplace::None ? Marketplace::Taobao : pageMarketplace;
  walkHtml(page, [&](const HtmlToken& token) {
    if (token.kind != HtmlTokenKind::kStartTag) return;
    Text key;
    // data-offerid wins over data-itemid, and both win over class "item" with data-id, so a tag
    // adds one candidate at most.
    if (const std::string_view offer = attributeValue(page, token, "data-offerid"); !offer.empty())
      key = itemKey(Marketplace::Alibaba1688, offer);
    else if (const std::string_view item = attributeValue(page, token, "data-itemid");
             !item.empty())
      key = itemKey(own, item);
    else if (hasClassWord(attributeValue(page, token, "class"), "item"))
      key = itemKey(own, attributeValue(page, token, "data-id"));
    if (!key.empty()) found.push_back({token.begin, {itemAddressOfKey(key, scheme), key}, false});
  });
}

}  // namespace

std::vector<ListedItem> listedItems(const Text& page, const Text& pageAddress) {
  const Text base = baseOf(page, pageAddress);
  const Marketplace marketplace = marketplaceOfAddress(base);
  std::vector<Candidate> found;
  addLinks(page, base, found);
  addNumbers(page, schemeOf(base), marketplace, found);
  addListEntries(page, schemeOf(base), marketplace, found);
  // stable_sort keeps equal offsets in the order they were added: links, then numbers, then list
  // entries.
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.offset < b.offset; });

  std::vector<ListedItem> items;
  std::map<Text, size_t> seen;  // key → its place in items
  std::vector<bool> linked;
  for (Candidate& candidate : found) {
    // A key's first candidate in page order fixes its place; later candidates matter only when
    // they are links.
    const auto [place, added] = seen.try_emplace(candidate.item.key, items.size());
    if (added) {
      items.push_back(std::move(candidate.item));
      linked.push_back(candidate.linked);
    } else if (candidate.linked && !linked[place->second]) {
      // A link names the item's own host: it wins over a number met first.
      items[place->second].address = std::move(candidate.item.address);
      // Once marked, a later link for the same key leaves the first link's address in place.
      linked[place->second] = true;
    }
  }
  return items;
}

}  // namespace taotu
