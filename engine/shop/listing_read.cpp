#include "engine/shop/listing_read.h"

#include <set>

#include "engine/saved_page.h"
#include "engine/shop/next_page.h"
#include "engine/todays/document_text.h"

namespace taotu {
namespace {

struct Page {
  Text text;
  Text address;  // where its links resolve from
};

// One page of the listing, or why there is none (problem and refusal set on `read`).
bool readPage(const Text& address, bool userGiven, const FetchFunction& fetch, ListingRead& read,
              Page& page) {
  const Text saved = userGiven ? savedPagePath(address) : Text();
  if (!saved.empty()) {
    const Bytes body = readSavedPage(saved);
    if (body.empty()) {
      read.problem = unreadableSavedPageMessage(saved);
      return false;
    }
    read.refusal = refusalOf(body, {}, {});
    page = {documentText(body).text, saved};
  } else {
    const FetchAnswer answer = fetch(address, FetchKind::Document);
    read.refusal = refusalOf(answer);
    if (read.refusal == Refusal::None && !isFetched(answer)) {
      read.problem = unfetchedPageMessage(address);
      return false;
    }
    page = {documentText(answer.body).text,
            answer.finalAddress.empty() ? address : answer.finalAddress};
  }
  if (read.refusal != Refusal::None) {
    read.problem = refusalMessage(read.refusal);
    return false;
  }
  return true;
}

}  // namespace

ListingRead readListing(const Text& address, int pages, const FetchFunction& fetch) {
  ListingRead read;
  std::set<Text> keys, visited;
  Text next = address;
  for (int number = 0; number < std::max(pages, 1) && !next.empty(); ++number) {
    visited.insert(next);
    Page page;
    if (!readPage(next, number == 0, fetch, read, page)) break;
    ++read.pages;
    size_t added = 0;
    for (ListedItem& item : listedItems(page.text, page.address)) {
      if (!keys.insert(item.key).second) continue;
      read.items.push_back(std::move(item));
      ++added;
    }
    next = nextListingPage(page.text, page.address);
    // A pager that goes round, or a page number past the last that shows the same items.
    if (visited.contains(next) || added == 0) break;
  }
  return read;
}

}  // namespace taotu
