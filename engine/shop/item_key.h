// An item's key across marketplaces, "taobao 520000000000" or "1688 123": what a download
// archive records and a batch counts each item once by. Taobao and Tmall share their item
// numbers; a 1688 offer's number is another series, so each carries its marketplace.
#pragma once

#include <string>
#include <string_view>

#include "services/text.h"

namespace taotu {

// The lower-case host of an http or https address, without its port; empty for any other.
std::string hostOfAddress(std::string_view address);

enum class Marketplace { None, Taobao, Alibaba1688 };

// The marketplace a host belongs to: taobao.com, tmall.com and tmall.hk are Taobao's,
// 1688.com is 1688's; None for any other, the letter case aside.
Marketplace marketplaceOfAddress(std::string_view address);

// "taobao N" or "1688 N"; empty when the number is not all digits or the marketplace None.
Text itemKey(Marketplace marketplace, std::string_view id);

// The key of an item page's address: a Taobao or Tmall ".../item.htm?id=N" (or detail.htm,
// world.taobao.com's "/item/N.htm", the mobile "/iN.htm"), a 1688 ".../offer/N.html" (or its
// mobile page's "?offerId=N"). Empty for any other address: a shop's home, a category, a
// search, an ad's click-through.
Text itemKeyOfAddress(std::string_view address);

// The item page's address without what only tracks the visit: "ORIGIN/PATH?id=N" on the
// address's own origin, "ORIGIN/offer/N.html"; the other forms as itemAddressOfKey's. Empty
// when the address has no key.
Text canonicalItemAddress(std::string_view address);

// The key of an item page already read: its address's, else that of the address it was saved
// from, else its script data's item number (a 1688 page's when it names an offerId).
Text itemKeyOfPage(const Text& page, const Text& pageAddress);

// The item page's address for a key, canonical: "SCHEME://item.taobao.com/item.htm?id=N" or
// "SCHEME://detail.1688.com/offer/N.html"; scheme is "http" or "https".
Text itemAddressOfKey(const Text& key, std::string_view scheme);

}  // namespace taotu
