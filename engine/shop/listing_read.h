// Reads a listing the user gives (a web address, a file:// address or a saved page) and the
// pages after it, into the items they list: what --items-from and the window's batch start
// from.
#pragma once

#include <vector>

#include "engine/refusal.h"
#include "engine/shop/listing_items.h"
#include "services/fetch_scheduler.h"

namespace taotu {

struct ListingRead {
  std::vector<ListedItem> items;  // every page's, in order, once each by key
  int pages = 0;                  // pages read
  // Why the listing stopped before the pages asked for: the page refused, not fetched, or a
  // saved page that cannot be read; or that it named no item at all (a page drawn by script
  // in the browser, to be saved from there). Empty when it read every page it could.
  Text problem{};
  Refusal refusal = Refusal::None;  // the marketplace's refusal, when that was the problem
};

// Reads up to `pages` pages (at least one), each next page from the one before, as item pages
// are fetched (fetch: the browser's request and the cookies). A next page already read, or
// one that adds no new item, ends the listing. Only the user's own address may be a file.
ListingRead readListing(const Text& address, int pages, const FetchFunction& fetch);

}  // namespace taotu
