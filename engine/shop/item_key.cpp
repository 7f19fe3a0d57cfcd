/*
 * Derives item keys from addresses and pages, and builds item addresses back from keys.
 * hostOfAddress and pathOf split an address, and marketplaceOfAddress picks the marketplace from
 * the host. itemKeyOfAddress picks the path form that carries the number, and itemKey checks it
 * and adds the prefix. itemKeyOfPage falls back on the page's own data when neither address has a
 * key.
 */
#include "engine/shop/item_key.h"

#include <algorithm>

#include "engine/ascii.h"
#include "engine/saved_page.h"
#include "engine/todays/item_id.h"

namespace taotu {
namespace {

using namespace ascii;

// The path of an http or https address: from the first "/" after its host to its query.
std::string_view pathOf(std::string_view address) {
  const size_t scheme = address.find("://");
  if (scheme == npos) return {};
  const size_t start = std::min(address.find_first_of("/?#", scheme + 3), address.size());
  return address.substr(start,
                        std::min(address.find_first_of("?#", start), address.size()) - start);
}

bool inDomain(std::string_view host, std::string_view domain) {
  // The dot keeps look-alike hosts out: "shop.taobao.com" is in "taobao.com", "nottaobao.com" is
  // not.
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

bool allDigits(std::string_view id) {
  // At most 20 digits, so an empty or over-long number gives no key.
  return !id.empty() && id.size() <= 20 &&
         std::all_of(id.begin(), id.end(), [](char c) { return isDigit(c); });
}

}  // namespace

std::string hostOfAddress(std::string_view address) {
  size_t start;
  if (startsWithNoCase(address, 0, "http://"))
    start = 7;
  else if (startsWithNoCase(address, 0, "https://"))
    start = 8;
  else
    return {};
  std::string_view authority =
      address.substr(start, std::min(address.find_first_of("/?#", start), address.size()) - start);
  if (const size_t at = authority.rfind('@'); at != npos) authority.remove_prefix(at + 1);
  std::string host;
  for (char c : authority.substr(0, authority.find(':'))) host += lower(c);
  return host;
}

Marketplace marketplaceOfAddress(std::string_view address) {
  const std::string host = hostOfAddress(address);
  if (inDomain(host, "1688.com")) return Marketplace::Alibaba1688;
  for (std::string_view domain : {"taobao.com", "tmall.com", "tmall.hk"})
    if (inDomain(host, domain)) return Marketplace::Taobao;
  return Marketplace::None;
}

Text itemKey(Marketplace marketplace, std::string_view id) {
  if (!allDigits(id)) return {};
  switch (marketplace) {
    case Marketplace::Taobao:
      return concatText(Text("taobao "), Text(id));
    case Marketplace::Alibaba1688:
      return concatText(Text("1688 "), Text(id));
    case Marketplace::None:
      break;
  }
  return {};
}

// The item number of an address in a form other than the marketplace's own item page: a
// Taobao "/item/N.htm" (world.taobao.com) or "/iN.htm" (a.m.taobao.com), a 1688
// "?offerId=N" on its mobile item page's host. Empty for any other.
Text otherFormId(std::string_view address, std::string_view path, Marketplace marketplace) {
  if (marketplace == Marketplace::Alibaba1688) {
    if (hostOfAddress(address) != "detail.m.1688.com") return {};
    const size_t query = address.find('?');
    // Only an "offerId=" that opens a query parameter counts, and the digits right after it are
    // taken: "?a=1&offerId=12&x" gives "12"; an empty run gives no key in itemKey.
    for (size_t at = query == npos ? npos : address.find("offerId=", query); at != npos;
         at = address.find("offerId=", at + 8))
      if (address[at - 1] == '?' || address[at - 1] == '&')
        return Text(
            address.substr(at + 8, address.find_first_not_of("0123456789", at + 8) - at - 8));
    return {};
  }
  if (!path.ends_with(".htm")) return {};
  const std::string_view name = path.substr(path.rfind('/') + 1);
  // Only a one-level "/item/N.htm", whose last "/" sits at index 5: "/item/123.htm" gives "123".
  if (path.starts_with("/item/") && path.rfind('/') == 5)
    return Text(name.substr(0, name.size() - 4));
  // A top-level "/iN.htm" loses its leading "i" and its ".htm": "/i123.htm" gives "123".
  if (path.rfind('/') == 0 && name.starts_with('i')) return Text(name.substr(1, name.size() - 5));
  return {};
}

Text itemKeyOfAddress(std::string_view address) {
  const std::string_view path = pathOf(address);
  const Marketplace marketplace = marketplaceOfAddress(address);
  if (marketplace == Marketplace::None) return {};
  if (marketplace == Marketplace::Alibaba1688 && path.starts_with("/offer/") &&
      path.ends_with(".html"))
    return itemKey(marketplace, path.substr(7, path.size() - 12));
  // "id=" of an item page only: a shop's search or its "收藏店铺" carry one too.
  if (marketplace == Marketplace::Taobao &&
      (path.ends_with("/item.htm") || path.ends_with("/detail.htm")))
    return itemKey(marketplace, itemIdOfAddress(address));
  return itemKey(marketplace, otherFormId(address, path, marketplace));
}

Text canonicalItemAddress(std::string_view address) {
  const Text key = itemKeyOfAddress(address);
  if (key.empty()) return {};
  const std::string_view path = pathOf(address);
  // The origin is everything before the path, so scheme, host and any port stay as given.
  const size_t pathStart = path.data() - address.data();
  const std::string_view origin = address.substr(0, pathStart);
  const std::string_view id = std::string_view(key).substr(key.find(' ') + 1);
  if (key.starts_with("1688 "))
    return path.starts_with("/offer/")
               ? concatText(Text(origin), Text("/offer/"), Text(id), Text(".html"))
               : itemAddressOfKey(key, startsWithNoCase(address, 0, "https:") ? "https" : "http");
  if (path.ends_with("/item.htm") || path.ends_with("/detail.htm"))
    return concatText(Text(origin), Text(path), Text("?id="), Text(id));
  return itemAddressOfKey(key, startsWithNoCase(address, 0, "https:") ? "https" : "http");
}

Text itemKeyOfPage(const Text& page, const Text& pageAddress) {
  const Text savedFrom = savedPageAddress(page);
  // The page's own address wins over the one it was saved from; the first that yields a key is
  // used.
  for (const Text& address : {pageAddress, savedFrom}) {
    Text key = itemKeyOfAddress(address);
    if (!key.empty()) return key;
  }
  const Text id = pageItemId(page, pageAddress);
  if (id.empty()) return {};
  Marketplace marketplace = marketplaceOfAddress(pageAddress);
  if (marketplace == Marketplace::None) marketplace = marketplaceOfAddress(savedFrom);
  // With no marketplace from either address, a script offerId equal to the item number marks a
  // 1688 offer, and anything else counts as Taobao.
  if (marketplace == Marketplace::None)
    marketplace =
        scriptKeyedId(page, "offerId") == id ? Marketplace::Alibaba1688 : Marketplace::Taobao;
  return itemKey(marketplace, id);
}

Text itemAddressOfKey(const Text& key, std::string_view scheme) {
  const size_t space = key.find(' ');
  // A key with no space yields no address, as does a prefix other than the two below.
  if (space == npos) return {};
  const std::string_view id = std::string_view(key).substr(space + 1);
  const std::string_view marketplace = std::string_view(key).substr(0, space);
  if (marketplace == "taobao")
    return concatText(Text(scheme), Text("://item.taobao.com/item.htm?id="), Text(id));
  if (marketplace == "1688")
    return concatText(Text(scheme), Text("://detail.1688.com/offer/"), Text(id), Text(".html"));
  return {};
}

}  // namespace taotu
