// Listing pages as the marketplaces write them (a Taobao shop's list, fetched and saved; a
// Tmall shop's; a 1688 shop's offers; Taobao's search, whose items are in script data only;
// Tmall's search): the items each names, in page order and once each, without the shop's
// chrome or paid placements; and the next page of each.
#include <gtest/gtest.h>

#include "engine/shop/item_key.h"
#include "engine/shop/listing_items.h"
#include "engine/shop/next_page.h"
#include "engine/todays/document_text.h"
#include "services/encoding.h"
#include "tests/support/test_server.h"

namespace taotu::test {
namespace {

struct Listing {
  std::string fixture;  // under tests/fixtures/shop/
  std::string address;  // where it came from: a web address, or a saved page's path
  std::vector<std::string> items;
  std::string next;
};

void PrintTo(const Listing& listing, std::ostream* out) {
  *out << listing.fixture;
}

class ListingPages : public ::testing::TestWithParam<Listing> {};

// Read as a fetched page is: GBK as it stands, UTF-8 converted.
Text pageOf(const std::string& name) {
  const std::string bytes = fixture("shop/" + name);
  return documentText(Bytes(bytes.begin(), bytes.end())).text;
}

TEST_P(ListingPages, GiveTheirItemsInPageOrderAndTheirNextPage) {
  const Listing& listing = GetParam();
  const Text page = pageOf(listing.fixture);
  std::vector<std::string> addresses;
  for (const ListedItem& item : listedItems(page, listing.address)) {
    addresses.push_back(item.address);
    EXPECT_EQ(item.key, itemKeyOfAddress(item.address)) << item.address;
  }
  EXPECT_EQ(addresses, listing.items);
  EXPECT_EQ(nextListingPage(page, listing.address), listing.next);
}

INSTANTIATE_TEST_SUITE_P(
    Marketplaces, ListingPages,
    ::testing::Values(
        // The shop's home, categories, search box, "收藏店铺" (an id= of the shop's own) and a
        // click-through ad naming another item are no items; the pager's "2" is not its next.
        Listing{"taobao_shop_list.html",
                "https://shop105000123.taobao.com/search.htm?search=y",
                {"https://item.taobao.com/item.htm?id=520000000001",
                 "https://item.taobao.com/item.htm?id=520000000002",
                 "https://item.taobao.com/item.htm?id=520000000003"},
                "https://shop105000123.taobao.com/search.htm?spm=a1z10.3-c.0.0&search=y&pageNo=2"},
        // The second page saved from the browser: its last, the next link disabled.
        Listing{"taobao_shop_list_2_saved.html",
                "/home/seller/shop/search.html",
                {"https://item.taobao.com/item.htm?id=520000000004",
                 "https://item.taobao.com/item.htm?id=520000000005"},
                ""},
        // Tmall's items keep their own hosts, without the tracking and the chosen style.
        Listing{"tmall_shop_list.html",
                "https://meijia.tmall.com/search.htm",
                {"https://detail.tmall.com/item.htm?id=600000000011",
                 "https://detail.tmall.com/item.htm?id=600000000012",
                 "https://chaoshi.detail.tmall.com/item.htm?id=600000000013"},
                "https://meijia.tmall.com/search.htm?spm=a1z10.3&pageNo=2&tsearch=y"},
        // An offer named only in the script data comes after those linked before it.
        Listing{"1688_offer_list.html",
                "https://yiwuxiaoshangpin.1688.com/page/offerlist.htm",
                {"https://detail.1688.com/offer/700000000021.html",
                 "https://detail.1688.com/offer/700000000022.html",
                 "https://detail.1688.com/offer/700000000023.html"},
                "https://yiwuxiaoshangpin.1688.com/page/offerlist.htm?spm=a2615&pageNum=2"},
        // Script data only: escaped links win over the numbers before them, a paid placement
        // is left out, and the pager has no link: the next page counts on by pageSize.
        Listing{"taobao_search.html",
                "https://s.taobao.com/search?q=abc",
                {"https://item.taobao.com/item.htm?id=520000000031",
                 "https://detail.tmall.com/item.htm?id=600000000032",
                 "https://item.taobao.com/item.htm?id=520000000033"},
                "https://s.taobao.com/search?q=abc&s=44"},
        // A relative next link; the shop's link beside each product is no item.
        Listing{"tmall_search.html",
                "https://list.tmall.com/search_product.htm?q=%CB%C4",
                {"https://detail.tmall.com/item.htm?id=600000000041",
                 "https://detail.tmall.com/item.htm?id=600000000042"},
                "https://list.tmall.com/search_product.htm?q=%CB%C4%BC%FE%CC%D7&s=60&type=pc"}));

TEST(ItemKeys, OnlyItemPagesOfTheMarketplacesHaveOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://item.taobao.com/item.htm?id=123", "taobao 123"},
      {"http://detail.tmall.com/item.htm?spm=1&id=456&skuId=7", "taobao 456"},
      {"https://ITEM.TAOBAO.COM:443/item.htm?id=9", "taobao 9"},
      {"https://detail.tmall.hk/hk/item.htm?id=10", "taobao 10"},
      {"https://detail.1688.com/offer/789.html?spm=x", "1688 789"},
      {"https://favorite.taobao.com/popup/add_collection.htm?id=1", ""},
      {"https://shop1.taobao.com/search.htm?id=2", ""},
      {"https://shop1.taobao.com/category-3.htm", ""},
      {"https://evil.example/item.htm?id=1", ""},
      {"https://item.taobao.com.evil.example/item.htm?id=1", ""},
      {"https://eviltaobao.com/item.htm?id=1", ""},
      {"https://detail.1688.com/offer/12a.html", ""},
      {"https://detail.1688.com/page/index.html?id=12", ""},
      {"https://item.taobao.com/item.htm?xid=5", ""},
      {"https://item.taobao.com/item.htm?id=123456789012345678901", ""},
      {"file:///home/seller/item.htm?id=1", ""},
      {"https://world.taobao.com/item/11.htm?spm=a", "taobao 11"},
      {"https://a.m.taobao.com/i12.htm", "taobao 12"},
      {"https://detail.m.1688.com/page/index.html?offerId=13&spm=x", "1688 13"},
      {"https://world.taobao.com/item/list.htm", ""},
      {"https://shop1.taobao.com/i/asynSearch.htm", ""},
      {"https://a.m.taobao.com/index.htm", ""},
      {"https://shop1.1688.com/page/offerlist.htm?offerId=15", ""},
  };
  for (const auto& [address, key] : cases) EXPECT_EQ(itemKeyOfAddress(address), key) << address;
  // The same number on the two marketplaces is two items.
  EXPECT_NE(itemKeyOfAddress("https://item.taobao.com/item.htm?id=77"),
            itemKeyOfAddress("https://detail.1688.com/offer/77.html"));
  EXPECT_EQ(itemAddressOfKey("1688 77", "https"), "https://detail.1688.com/offer/77.html");
  EXPECT_EQ(itemAddressOfKey("taobao 77", "http"), "http://item.taobao.com/item.htm?id=77");
  // Other forms become the marketplace's own item page; the usual ones keep their host.
  EXPECT_EQ(canonicalItemAddress("https://world.taobao.com/item/11.htm?spm=a"),
            "https://item.taobao.com/item.htm?id=11");
  EXPECT_EQ(canonicalItemAddress("http://detail.m.1688.com/page/index.html?offerId=13"),
            "http://detail.1688.com/offer/13.html");
  EXPECT_EQ(canonicalItemAddress("https://detail.m.tmall.com/item.htm?spm=x&id=14&sku=1"),
            "https://detail.m.tmall.com/item.htm?id=14");
}

TEST(ItemKeys, OfAPageReadFromItsAddressItsSavedFromCommentOrItsScriptData) {
  EXPECT_EQ(itemKeyOfPage("<html>", "https://item.taobao.com/item.htm?id=5"), "taobao 5");
  EXPECT_EQ(itemKeyOfPage("<!-- saved from url=(0038)https://detail.1688.com/offer/6.html -->",
                          "/home/seller/offer.html"),
            "1688 6");
  EXPECT_EQ(itemKeyOfPage(R"(<script>var d = {"offerId":7};</script>)", "/home/seller/a.html"),
            "1688 7");
  EXPECT_EQ(itemKeyOfPage(R"(<script>g_config = {itemId: "8"};</script>)", "/home/seller/b.html"),
            "taobao 8");
  EXPECT_EQ(itemKeyOfPage("<html>nothing</html>", "/home/seller/c.html"), "");
}

TEST(ListingPages, HostileOrEmptyPagesGiveNothingAmiss) {
  EXPECT_TRUE(listedItems("", "https://s.taobao.com/").empty());
  EXPECT_EQ(nextListingPage("", "https://s.taobao.com/"), "");
  // A next link to the page itself, to script or to nowhere is no next page.
  EXPECT_EQ(nextListingPage(R"(<a class="next" href="https://a.taobao.com/l?p=1">下一页</a>)",
                            "https://a.taobao.com/l?p=1"),
            "");
  EXPECT_EQ(nextListingPage(R"x(<a class="next" href="javascript:go(2)">下一页</a>)x",
                            "https://a.taobao.com/l"),
            "");
  EXPECT_EQ(nextListingPage(R"(<a class="next" href="file:///etc/passwd">下一页</a>)",
                            "https://a.taobao.com/l"),
            "");
  EXPECT_EQ(nextListingPage(R"(<link rel="next" href="/l?page=3"><a href="#">下一页</a>)",
                            "https://a.1688.com/l?page=2"),
            "https://a.1688.com/l?page=3");
  // A pager known by its words alone, in a page of either charset as fetched.
  for (const std::string charset : {"gbk", "utf-8"}) {
    std::string page =
        R"(<a href="?page=1">上一页</a><a href="?page=3"><span>下一页</span> &gt;</a>)";
    if (charset == "utf-8") page = "<meta charset=\"utf-8\">" + textToUtf8(page);
    EXPECT_EQ(nextListingPage(documentText(Bytes(page.begin(), page.end())).text,
                              "https://a.1688.com/l?page=2"),
              "https://a.1688.com/l?page=3")
        << charset;
  }
  // Script data on its last page says no more.
  EXPECT_EQ(nextListingPage(R"({"currentPage":3,"totalPage":3})", "https://a.taobao.com/l"), "");
  EXPECT_EQ(
      nextListingPage(R"({"currentPage":2,"totalPage":3})", "https://a.taobao.com/l?pageNo=2&x=1"),
      "https://a.taobao.com/l?pageNo=3&x=1");
  // Entries whose links a script draws: by their data attributes alone.
  const std::vector<ListedItem> entries =
      listedItems(R"(<div class="J_TItem" data-itemid="31"></div><li data-offerid="32"></li>)"
                  R"(<div class="banner" data-id="33"></div>)",
                  "https://shop1.taobao.com/");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].address, "https://item.taobao.com/item.htm?id=31");
  EXPECT_EQ(entries[1].address, "https://detail.1688.com/offer/32.html");
  // Numbers too long for an item, keys inside longer names, an unclosed record.
  const std::vector<ListedItem> items =
      listedItems(R"({"nid":"123456789012345678901234","xnid":"5","nid":"6","nid":"6", {"nid":"7")",
                  "https://s.taobao.com/");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "taobao 6");
  EXPECT_EQ(items[1].key, "taobao 7");
}

}  // namespace
}  // namespace taotu::test
