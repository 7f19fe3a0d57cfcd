/*
 * Finds an item's number in addresses and script data, and turns mobile item addresses into
 * desktop ones. itemIdOfAddress reads an exact "id" query parameter or an "/offer/N.htm" path.
 * keyedDigits reads the digits after a key, past quotes, escapes and one ':' or '='. pageItemId
 * tries the page's address, then the address a saved page records, then the script keys.
 */
#include "engine/todays/item_id.h"

#include "engine/ascii.h"
#include "engine/saved_page.h"

namespace taotu {

using namespace ascii;

namespace {

Text digitsAt(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  return Text(text.substr(at, end - at));
}

}  // namespace

Text keyedDigits(std::string_view text, size_t at, std::string_view key) {
  // A key preceded by a letter, digit or '_' is part of a longer name, such as "subitemId".
  if (at > 0 && (isAlnum(text[at - 1]) || text[at - 1] == '_')) return {};  // part of a longer name
  size_t value = at + key.size();
  bool separated = false;
  while (value < text.size()) {
    // The "&quot;" form is skipped too, so data escaped in markup matches: itemId&quot;:&quot;123
    // gives "123".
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
  // Without a ':' or '=' the key names something else: "itemIds" stops at 's' and gives empty.
  return separated ? digitsAt(text, value) : Text();
}

Text itemIdOfAddress(std::string_view address) {
  const size_t queryStart = address.find('?');
  if (queryStart != npos) {
    // A parameter named exactly "id" ("&amp;" when it came from markup as written).
    for (size_t at = address.find("id=", queryStart); at != npos;
         at = address.find("id=", at + 3)) {
      // The search starts at '?', so at is past it and at - 1 stays in range. Requiring '?', '&'
      // or ';' before it rejects "pid=".
      const char before = address[at - 1];
      if (before != '?' && before != '&' && before != ';') continue;
      Text id = digitsAt(address, at + 3);
      if (!id.empty()) return id;
    }
  }
  const size_t offer = address.find("/offer/");
  if (offer != npos) {
    Text id = digitsAt(address, offer + 7);
    // The digits must be followed directly by ".htm", which also covers ".html".
    if (!id.empty() && address.compare(offer + 7 + id.size(), 4, ".htm") == 0) return id;
  }
  return {};
}

Text desktopItemAddress(const Text& address) {
  const size_t scheme = address.find("://");
  if (scheme == npos) return address;
  const size_t hostAt = scheme + 3;
  const std::string_view host =
      std::string_view(address).substr(hostAt, address.find_first_of("/?#:", hostAt) - hostAt);
  Text id = itemIdOfAddress(address);
  // a.m.taobao.com names the item in its path: /i520000000001.htm.
  if (id.empty() && host == "a.m.taobao.com" && hostAt + host.size() + 2 < address.size() &&
      address.compare(hostAt + host.size(), 2, "/i") == 0) {
    id = digitsAt(address, hostAt + host.size() + 2);
    const size_t end = hostAt + host.size() + 2 + id.size();
    // The path must end at ".htm", followed by the end of the address, '?' or '#'.
    if (address.compare(end, 4, ".htm") != 0 ||
        (end + 4 < address.size() && address[end + 4] != '?' && address[end + 4] != '#'))
      id.clear();
  }
  if (id.empty()) return address;
  const auto under = [&host](std::string_view domain) {
    // The host matches the domain exactly or as a subdomain: "h5.m.taobao.com" is under
    // "m.taobao.com", but "xm.taobao.com" is not.
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
  };
  if (host == "detail.m.tmall.com" || host == "m.tmall.com")
    return concatText("https://detail.tmall.com/item.htm?id=", id);
  if (host == "m.1688.com" || host == "detail.m.1688.com")
    return concatText("https://detail.1688.com/offer/", id, ".html");
  if (under("m.taobao.com") || host == "m.intl.taobao.com")
    return concatText("https://item.taobao.com/item.htm?id=", id);
  // Other hosts are returned unchanged, even when they carry an id.
  return address;
}

Text scriptKeyedId(std::string_view text, std::string_view key) {
  // A match that gives no digits does not end the search, and later ones are tried.
  for (size_t at = text.find(key); at != npos; at = text.find(key, at + key.size())) {
    Text id = keyedDigits(text, at, key);
    if (!id.empty()) return id;
  }
  return {};
}

Text scriptItemId(std::string_view text) {
  // "itemId" is tried before "offerId".
  for (std::string_view key : {"itemId", "offerId"}) {
    Text id = scriptKeyedId(text, key);
    if (!id.empty()) return id;
  }
  return {};
}

Text pageItemId(const Text& page, const Text& pageAddress) {
  for (const Text& address : {pageAddress, savedPageAddress(page)}) {
    Text id = itemIdOfAddress(address);
    if (!id.empty()) return id;
  }
  return scriptItemId(page);
}

}  // namespace taotu
