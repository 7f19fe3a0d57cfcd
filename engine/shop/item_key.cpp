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
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

bool allDigits(std::string_view id) {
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

Text itemKeyOfAddress(std::string_view address) {
  const std::string_view path = pathOf(address);
  const Marketplace marketplace = marketplaceOfAddress(address);
  if (marketplace == Marketplace::Alibaba1688) {
    // "/offer/N.html"; itemIdOfAddress would take an "id=" of any page as well.
    if (!path.starts_with("/offer/") || !path.ends_with(".html")) return {};
    return itemKey(marketplace, path.substr(7, path.size() - 12));
  }
  if (marketplace == Marketplace::Taobao &&
      (path.ends_with("/item.htm") || path.ends_with("/detail.htm")))
    return itemKey(marketplace, itemIdOfAddress(address));
  return {};
}

Text itemKeyOfPage(const Text& page, const Text& pageAddress) {
  const Text savedFrom = savedPageAddress(page);
  for (const Text& address : {pageAddress, savedFrom}) {
    Text key = itemKeyOfAddress(address);
    if (!key.empty()) return key;
  }
  const Text id = pageItemId(page, pageAddress);
  if (id.empty()) return {};
  Marketplace marketplace = marketplaceOfAddress(pageAddress);
  if (marketplace == Marketplace::None) marketplace = marketplaceOfAddress(savedFrom);
  if (marketplace == Marketplace::None)
    marketplace =
        scriptKeyedId(page, "offerId") == id ? Marketplace::Alibaba1688 : Marketplace::Taobao;
  return itemKey(marketplace, id);
}

Text itemAddressOfKey(const Text& key, std::string_view scheme) {
  const size_t space = key.find(' ');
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
