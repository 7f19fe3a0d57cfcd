#include "engine/shop/listing_read.h"

#include <set>

#include "engine/dispatch.h"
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
  // Typed as item addresses are: "shop1.taobao.com" is a web address.
  Text next = addressAfterFocusOut(address);
  for (int number = 0; number < std::max(pages, 1) && !next.empty(); ++number) {
    visited.insert(next);
    Page page;
    if (!readPage(next, number == 0, fetch, read, page)) break;
    ++read.pages;
    size_t added = 0;
    const auto add = [&](std::vector<ListedItem> items) {
      for (ListedItem& item : items) {
        if (!keys.insert(item.key).second) continue;
        read.items.push_back(std::move(item));
        ++added;
      }
    };
    add(listedItems(page.text, page.address));
    next = nextListingPage(page.text, page.address);
    // A shop's search page as fetched holds its items in a part the browser loads after it
    // (a saved one holds them already).
    const Text part = added == 0 ? asyncListAddress(page.text, page.address) : Text();
    if (!part.empty() && !visited.contains(part)) {
      visited.insert(part);
      const FetchAnswer answer = fetch(part, FetchKind::Document);
      read.refusal = refusalOf(answer);
      if (read.refusal != Refusal::None) {
        read.problem = refusalMessage(read.refusal);
        break;
      }
      if (isFetched(answer)) {
        const Text list = unescapedList(documentText(answer.body).text);
        const Text listAddress = answer.finalAddress.empty() ? part : answer.finalAddress;
        add(listedItems(list, listAddress));
        if (next.empty()) next = nextListingPage(list, listAddress);
      }
    }
    // A pager that goes round, or a page number past the last that shows the same items.
    if (visited.contains(next) || added == 0) break;
  }
  if (read.items.empty() && read.problem.empty())
    read.problem =
        "列表页面中没有找到宝贝：页面可能要在浏览器中才能显示宝贝，请等页面完全加载后另存为网页，"
        "再用保存的文件";
  return read;
}

}  // namespace taotu
