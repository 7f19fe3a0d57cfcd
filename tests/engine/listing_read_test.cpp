// A listing read over its pages through the fetch seam: the pages after it followed up to the
// number asked, a saved first page, a refusal part-way, a pager that goes round.
#include "engine/shop/listing_read.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/test_server.h"

namespace taotu::test {
namespace {

// The fixture taobao_shop_list.html, served at kFirst, has a pager whose next link resolves to
// exactly kSecond. Serving both lets readListing walk from one page to the other.
const Text kFirst = "https://shop105000123.taobao.com/search.htm?search=y";
const Text kSecond =
    "https://shop105000123.taobao.com/search.htm?spm=a1z10.3-c.0.0&search=y&pageNo=2";

// Stands in for the fetch seam. Any address not put in pages gets a default-constructed
// FetchAnswer. The last refusal test shows readListing reports that as unfetchedPageMessage with
// no refusal.
struct Served {
  std::map<Text, FetchAnswer> pages;
  // Every address fetched, in order, so a test can check which pages were requested and how often.
  // Tests clear it between reads because all reads through one Served append here.
  std::vector<Text> asked;
  // The lambda captures this, so the Served must outlive every read given its fetch. Each request
  // is expected to be a document fetch.
  FetchFunction fetch() {
    return [this](const Text& address, FetchKind kind) {
      EXPECT_EQ(kind, FetchKind::Document);
      asked.push_back(address);
      const auto page = pages.find(address);
      return page == pages.end() ? FetchAnswer{} : page->second;
    };
  }
  // Each call stores a whole 200 response. Calling it again for the same address overwrites the
  // entry, which later tests use to change a page between reads. A finalAddress other than the
  // address stands for a redirect, as to a login page.
  void serve(const Text& address, const std::string& body, const Text& finalAddress = {}) {
    FetchAnswer& answer = pages[address];
    answer.body = Bytes(body.begin(), body.end());
    answer.complete = true;
    answer.status = 200;
    answer.end = FetchEnd::Whole;
    answer.finalAddress = finalAddress.empty() ? address : finalAddress;
  }
};

std::vector<std::string> keysOf(const ListingRead& read) {
  std::vector<std::string> keys;
  for (const ListedItem& item : read.items) keys.push_back(item.key);
  return keys;
}

TEST(ListingRead, FollowsTheNextPageUpToTheNumberAsked) {
  Served served;
  served.serve(kFirst, fixture("shop/taobao_shop_list.html"));
  served.serve(kSecond, fixture("shop/taobao_shop_list_2_saved.html"));

  // One page asked: only the first page's three items are read, though it has a next link.
  const ListingRead one = readListing(kFirst, 1, served.fetch());
  EXPECT_EQ(one.pages, 1);
  EXPECT_EQ(keysOf(one), (std::vector<std::string>{"taobao 520000000001", "taobao 520000000002",
                                                   "taobao 520000000003"}));
  served.asked.clear();
  // Five pages asked, but the saved second page's next link is disabled. The read stops at two
  // pages with 3 + 2 = 5 items, fetching each page once.
  const ListingRead all = readListing(kFirst, 5, served.fetch());
  EXPECT_EQ(all.pages, 2);  // the second page is the last
  EXPECT_EQ(all.items.size(), 5u);
  EXPECT_EQ(all.items.back().address, "https://item.taobao.com/item.htm?id=520000000005");
  EXPECT_TRUE(all.problem.empty());
  EXPECT_EQ(served.asked, (std::vector<Text>{kFirst, kSecond}));
  // Typed without its scheme, as an item address may be.
  served.asked.clear();
  served.serve("http://shop105000123.taobao.com/search.htm?search=y",
               fixture("shop/taobao_shop_list_2_saved.html"));
  EXPECT_EQ(
      readListing("shop105000123.taobao.com/search.htm?search=y", 1, served.fetch()).items.size(),
      2u);
  EXPECT_EQ(served.asked,
            (std::vector<Text>{"http://shop105000123.taobao.com/search.htm?search=y"}));
}

TEST(ListingRead, ASavedFirstPageIsReadFromItsFile) {
  // The process id in the name keeps concurrent runs of the suite from writing the same file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("taotu-listing-" + std::to_string(::getpid()) + ".html");
  std::ofstream(file, std::ios::binary) << fixture("shop/taobao_shop_list_2_saved.html");
  Served served;
  // A local path as the first address is read from disk, so the seam is never asked. Three pages
  // are allowed, but the saved page is the last.
  const ListingRead read = readListing(file.string(), 3, served.fetch());
  std::filesystem::remove(file);
  EXPECT_EQ(keysOf(read), (std::vector<std::string>{"taobao 520000000004", "taobao 520000000005"}));
  EXPECT_TRUE(served.asked.empty());
  // A file named by a page is never read: only the user's own address may be one.
  const ListingRead missing = readListing("/nonexistent/taotu/list.html", 1, served.fetch());
  EXPECT_TRUE(missing.items.empty());
  EXPECT_FALSE(missing.problem.empty());
}

// A shop's search page as the server sends it: the items come in the part the browser loads
// after it, escaped for a script; that part's pager gives the next page.
TEST(ListingRead, AFetchedShopSearchPageTakesItsItemsFromItsListPart) {
  Served served;
  const Text page = "https://shop105000123.taobao.com/search.htm?search=y";
  // The part is served only at this exact address, so readListing must build the same path and
  // query from the fetched page. A fetch to any other address gets the empty default answer.
  const Text part =
      "https://shop105000123.taobao.com/i/asynSearch.htm?_ksTS=1700000000000_123&callback="
      "jsonp124&mid=w-22580000-0&wid=22580000&path=/search.htm&search=y&orderType=hotsell_desc";
  const Text second =
      "https://shop105000123.taobao.com/search.htm?mid=w-22580000-0&search=y&orderType=hotsell_"
      "desc&pageNo=2";
  served.serve(page, fixture("shop/taobao_shop_search_fetched.html"));
  served.serve(part, fixture("shop/taobao_shop_async_part.txt"));
  served.serve(second, fixture("shop/taobao_shop_list_2_saved.html"));
  // Two pages asked: the page and its list part count as the first, then the part's pager leads to
  // second. Fetches run in the order page, part, second.
  const ListingRead read = readListing(page, 2, served.fetch());
  EXPECT_EQ(keysOf(read), (std::vector<std::string>{"taobao 520000000061", "taobao 520000000062",
                                                    "taobao 520000000004", "taobao 520000000005"}));
  EXPECT_EQ(served.asked, (std::vector<Text>{page, part, second}));
  EXPECT_TRUE(read.problem.empty());
  // The part refused: said, with what was read before.
  served.serve(part, "{\"rgv587_flag\":\"sm\",\"url\":\"https://sec.taobao.com/query.htm\"}");
  const ListingRead refused = readListing(page, 2, served.fetch());
  EXPECT_EQ(refused.refusal, Refusal::Check);
  EXPECT_TRUE(refused.items.empty());
}

TEST(ListingRead, ARefusedPageEndsItKeepingTheItemsBefore) {
  Served served;
  served.serve(kFirst, fixture("shop/taobao_shop_list.html"));
  // The second page's answer ends on the login address, read as Refusal::Login. The first page's
  // three items stay, pages stays 1, and problem is the login message.
  served.serve(kSecond, "<html>login</html>", "https://login.taobao.com/member/login.jhtml");
  const ListingRead read = readListing(kFirst, 3, served.fetch());
  EXPECT_EQ(read.pages, 1);
  EXPECT_EQ(read.items.size(), 3u);
  EXPECT_EQ(read.refusal, Refusal::Login);
  EXPECT_EQ(read.problem, refusalMessage(Refusal::Login));

  // A page with no item links still counts as read (pages 1). Its problem says no items were found
  // in the listing page.
  served.serve(kFirst, "<html><body><div id=\"root\"></div></body></html>");
  const ListingRead empty = readListing(kFirst, 1, served.fetch());
  EXPECT_EQ(empty.pages, 1);
  EXPECT_NE(empty.problem.find("列表页面中没有找到宝贝"), std::string::npos);

  Served none;
  const ListingRead unfetched = readListing(kFirst, 1, none.fetch());
  EXPECT_EQ(unfetched.refusal, Refusal::None);
  EXPECT_EQ(unfetched.problem, unfetchedPageMessage(kFirst));
}

TEST(ListingRead, APagerThatGoesRoundOrShowsNothingNewEndsIt) {
  Served served;
  // Page 1's next link leads to page 2, whose next link leads back to page 1. Though ten pages are
  // asked, the read ends after the two distinct pages.
  served.serve(
      "https://a.taobao.com/l?pageNo=1",
      R"(<a href="//item.taobao.com/item.htm?id=1">a</a><a class="next" href="?pageNo=2">下一页</a>)");
  served.serve(
      "https://a.taobao.com/l?pageNo=2",
      R"(<a href="//item.taobao.com/item.htm?id=2">b</a><a class="next" href="?pageNo=1">下一页</a>)");
  const ListingRead round = readListing("https://a.taobao.com/l?pageNo=1", 10, served.fetch());
  EXPECT_EQ(round.pages, 2);
  EXPECT_EQ(keysOf(round), (std::vector<std::string>{"taobao 1", "taobao 2"}));
  // Past the last page, a shop shows its last items again.
  served.serve(
      "https://a.taobao.com/l?pageNo=2",
      R"(<a href="//item.taobao.com/item.htm?id=1">a</a><a class="next" href="?pageNo=3">下一页</a>)");
  served.asked.clear();
  const ListingRead same = readListing("https://a.taobao.com/l?pageNo=1", 10, served.fetch());
  EXPECT_EQ(same.pages, 2);
  EXPECT_EQ(served.asked.size(), 2u);
}

}  // namespace
}  // namespace taotu::test
