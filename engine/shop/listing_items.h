// The items a listing page shows: a shop's item list, category or search, a marketplace's
// search results, a 1688 shop's offers; read from its links and from its script data.
#pragma once

#include <vector>

#include "services/text.h"

namespace taotu {

struct ListedItem {
  Text address;  // the item page, "ORIGIN/item.htm?id=N" or "ORIGIN/offer/N.html"
  Text key;      // itemKeyOfAddress's
};

// Every item the page names, in page order, once each by key: links to item pages in any
// form today's pages write addresses (protocol-relative, \/ and \u002F escapes, entities),
// a list's <dl class="item" data-id="N"> (or any element's data-itemid, data-offerid), and
// script data's "nid", "auctionId", "itemId" and "offerId". An item named by a link keeps
// its link's host (Tmall's detail.tmall.com); one named only by a number gets the canonical
// address of its marketplace. Not items: the shop's chrome (its home, categories, search,
// pager, "收藏店铺"), click-through ads and records of paid placements ("p4p"). pageAddress
// is where the page came from: a saved page's path takes the address it was saved from, and
// protocol-relative links https.
std::vector<ListedItem> listedItems(const Text& page, const Text& pageAddress);

}  // namespace taotu
