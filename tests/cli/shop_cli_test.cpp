// taotu-cli over a whole shop: --items-from listings (fetched and saved, over their pages),
// --download-archive (a second run asks for no item page; killed at random moments and run
// again, the tree of a clean run), a host that refuses an item page asked for nothing more.
// The marketplace's hosts are the test server, reached as a proxy.
#include <signal.h>

#include <random>
#include <set>

#include "tests/cli/cli_fixture.h"

namespace {

const std::string kShop = "http://shop1.taobao.com/search.htm?search=y";

std::string itemUrl(int id) {
  return "http://item.taobao.com/item.htm?id=" + std::to_string(id);
}
std::string offerUrl(int id) {
  return "http://detail.1688.com/offer/" + std::to_string(id) + ".html";
}
std::string pictureUrl(int id, char which) {
  return "http://img.alicdn.com/imgextra/i1/22/TB" + std::to_string(id) + which + "_!!22.jpg";
}

// A shop's item page of today, with two main pictures.
std::string itemPage(int id) {
  return "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>item</title><script>\n"
         "var g_config = {itemId: \"" +
         std::to_string(id) + "\", idata: {item: {auctionImages: [\"" +
         pictureUrl(id, 'a').substr(5) + "\",\"" + pictureUrl(id, 'b').substr(5) +
         "\"]}}};\n</script></head><body></body></html>";
}

// A shop's list page linking to the items, with the shop's chrome and a next page.
std::string listPage(const std::vector<int>& ids, const std::string& next) {
  std::string page =
      "<html><head><meta charset=\"gbk\"></head><body><div id=\"header\">"
      "<a href=\"//shop1.taobao.com/\">home</a>"
      "<a href=\"//favorite.taobao.com/popup/add_collection.htm?id=1&amp;itemtype=0\">fav</a>"
      "<a href=\"//shop1.taobao.com/category-9.htm\">cat</a></div>\n";
  for (int id : ids)
    page += "<dl class=\"item\" data-id=\"" + std::to_string(id) +
            "\"><dt><a href=\"//item.taobao.com/item.htm?spm=a.b&amp;id=" + std::to_string(id) +
            "\">x</a></dt></dl>\n";
  if (!next.empty()) page += "<a class=\"J_SearchAsync next\" href=\"" + next + "\">next</a>";
  return page + "</body></html>";
}

std::set<std::string> leftovers(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".taotu-")) found.insert(entry.path());
  return found;
}

class ShopCliTest : public CliTest {
 protected:
  void serveItem(int id, int pictureStall = 0) {
    server_.on(itemUrl(id), {.body = itemPage(id)});
    for (char which : {'a', 'b'})
      server_.on(pictureUrl(id, which),
                 {.body = "picture " + std::to_string(id) + which, .stallMillis = pictureStall});
  }
  std::vector<std::string> withProxy(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--proxy", url(""), "--no-config"});
    return args;
  }
  int itemPagesAsked() const {
    int count = 0;
    for (const auto& request : server_.requests())
      if (request.target().find("/item.htm?id=") != std::string::npos ||
          request.target().find("/offer/") != std::string::npos)
        ++count;
    return count;
  }
  std::string archive() const { return readAll(root_ / "archive.txt"); }
  std::string archivePath() const { return (root_ / "archive.txt").string(); }
};

TEST_F(ShopCliTest, ItemsFromAListingOverItsPagesOnceEachWithoutTheShopsChrome) {
  server_.on(kShop, {.body = listPage({101, 102, 103}, "//shop1.taobao.com/search.htm?pageNo=2")});
  server_.on("http://shop1.taobao.com/search.htm?pageNo=2",
             {.body = listPage({103, 104}, "//shop1.taobao.com/search.htm?pageNo=3")});
  server_.on("http://shop1.taobao.com/search.htm?pageNo=3", {.body = listPage({105}, "")});
  for (int id = 101; id <= 105; ++id) serveItem(id);

  // One page by default; the address given first is not asked for twice.
  const Outcome one = run(withProxy({"-o", "one", "--items-from", kShop, itemUrl(102)}));
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(server_.count(itemUrl(102)), 1);
  EXPECT_EQ(server_.count(itemUrl(104)), 0);
  EXPECT_NE(one.err.find("共3个宝贝：完成3个，有失败0个，被拒绝0个，记录中已有0个\n"),
            std::string::npos)
      << one.err;
  EXPECT_EQ(tree(work() / "one").at("101_柯岫淘图/主图及属性图/1.jpg"), "picture 101a");
  // Two pages, then all: the third page is the last.
  const Outcome two = run(withProxy({"-o", "two", "--pages", "2", "--items-from", kShop}));
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(server_.count(itemUrl(104)), 1);
  EXPECT_EQ(server_.count(itemUrl(105)), 0);
  const Outcome all =
      run(withProxy({"-o", "all", "--json", "--pages", "9", "--items-from", kShop}));
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(server_.count("http://shop1.taobao.com/search.htm?pageNo=3"), 1);
  const std::string last = all.out.substr(all.out.rfind('\n', all.out.size() - 2) + 1);
  EXPECT_EQ(last,
            "{\"summary\":{\"items\":5,\"done\":5,\"failed\":0,\"refused\":0,\"archived\":0,"
            "\"notStarted\":0,\"status\":0}}\n");
  // Only item pages were asked of the item host: no chrome.
  for (const auto& request : server_.requests())
    EXPECT_EQ(request.target().find("favorite"), std::string::npos);
}

TEST_F(ShopCliTest, ASavedListingReadsItsItemsFromTheFile) {
  std::string saved =
      "<!-- saved from url=(0043)http://shop1.taobao.com/search.htm?search=y -->\n" +
      listPage({201, 202}, "");
  writeAll(work() / "shop.html", saved);
  for (int id : {201, 202}) serveItem(id);
  const Outcome result = run(withProxy({"-o", "saved", "--items-from", "shop.html"}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(server_.count(itemUrl(201)), 1);
  EXPECT_EQ(server_.count(itemUrl(202)), 1);
  EXPECT_EQ(server_.count(kShop), 0);
}

TEST_F(ShopCliTest, ASecondRunWithTheArchiveAsksForNoItemPage) {
  server_.on(kShop, {.body = listPage({301, 302, 303}, "")});
  for (int id : {301, 302, 303}) serveItem(id);
  const std::vector<std::string> args =
      withProxy({"-o", "saved", "--download-archive", archivePath(), "--items-from", kShop});
  ASSERT_EQ(run(args).status, 0);
  EXPECT_EQ(archive(), "taobao 301\ntaobao 302\ntaobao 303\n");
  const int asked = itemPagesAsked();
  const size_t requests = server_.requests().size();
  const Outcome second = run(args);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(itemPagesAsked(), asked);
  EXPECT_EQ(server_.requests().size(), requests + 1);  // the listing alone
  EXPECT_NE(second.err.find("共3个宝贝：完成0个，有失败0个，被拒绝0个，记录中已有3个\n"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(archive(), "taobao 301\ntaobao 302\ntaobao 303\n");
}

TEST_F(ShopCliTest, AnItemWithAFailedPictureIsNotRecorded) {
  server_.on(kShop, {.body = listPage({401, 402}, "")});
  serveItem(401);
  server_.on(itemUrl(402), {.body = itemPage(402)});
  server_.on(pictureUrl(402, 'a'), {.body = "picture 402a"});
  const Outcome result =
      run(withProxy({"-o", "saved", "--download-archive", archivePath(), "--items-from", kShop}));
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(archive(), "taobao 401\n");
  EXPECT_NE(result.err.find("共2个宝贝：完成1个，有失败1个，被拒绝0个，记录中已有0个\n"),
            std::string::npos);
}

// Item 503's page is a slider: 501 and 502 are archived, no later page of item.taobao.com is
// asked for, the 1688 offer after it still runs; said once, with what is left; status 3.
TEST_F(ShopCliTest, ARefusalStopsItsHostForTheRestOfTheBatch) {
  for (int id : {501, 502, 504, 505}) serveItem(id);
  server_.on(itemUrl(503), {.body = fixture("refused_slider.html")});
  server_.on(offerUrl(506), {.body = itemPage(506)});
  for (char which : {'a', 'b'})
    server_.on(pictureUrl(506, which), {.body = std::string("offer ") + which});
  writeAll(work() / "list.txt", itemUrl(501) + "\n" + itemUrl(502) + "\n" + itemUrl(503) + "\n" +
                                    itemUrl(504) + "\n" + offerUrl(506) + "\n" + itemUrl(505) +
                                    "\n");
  const Outcome result = run(withProxy(
      {"-o", "saved", "--modern", "--download-archive", archivePath(), "-i", "list.txt"}));
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(archive(), "taobao 501\ntaobao 502\n1688 506\n");
  EXPECT_EQ(server_.count(itemUrl(504)), 0);
  EXPECT_EQ(server_.count(itemUrl(505)), 0);
  EXPECT_EQ(server_.count(offerUrl(506)), 1);
  const std::string said =
      "item.taobao.com拒绝了宝贝页面，本次不再向它请求宝贝页面，还有3个宝贝未下载";
  ASSERT_NE(result.err.find(said), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(said, result.err.find(said) + 1), std::string::npos);
  EXPECT_NE(result.err.find(archivePath() + " 中，不会再次下载"), std::string::npos);
  EXPECT_NE(result.err.find("共6个宝贝：完成3个，有失败0个，被拒绝1个，记录中已有0个，未下载2个\n"),
            std::string::npos)
      << result.err;
}

// A child killed (SIGKILL) at random moments of a 20-item batch, each time going on from the
// archive, then one run to the end: the tree of a clean run byte for byte, no temporary file
// left, each key once in the archive.
TEST_F(ShopCliTest, KilledAtRandomMomentsAndRunAgainGivesTheTreeOfACleanRun) {
  std::vector<int> ids;
  for (int id = 601; id <= 620; ++id) {
    ids.push_back(id);
    serveItem(id, 40);
  }
  server_.on(kShop, {.body = listPage(ids, "")});
  ASSERT_EQ(run(withProxy({"-o", "clean", "-j", "2", "--items-from", kShop})).status, 0);
  const auto clean = tree(work() / "clean");
  // Two pictures and "宝贝信息.txt" in each item's folder.
  ASSERT_EQ(clean.size(), 60u);

  const std::vector<std::string> args = withProxy(
      {"-o", "resumed", "-j", "2", "--download-archive", archivePath(), "--items-from", kShop});
  std::vector<char*> argv{const_cast<char*>(TAOTU_CLI)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  std::vector<long> kept;  // keys in the archive after each kill
  for (int kill = 0; kill < 5; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(work().c_str()) != 0) ::_exit(126);
      ::dup2(::open("/dev/null", O_WRONLY), 1);
      ::dup2(::open("/dev/null", O_WRONLY), 2);
      ::execv(TAOTU_CLI, argv.data());
      ::_exit(127);
    }
    ::usleep(std::uniform_int_distribution<int>(20'000, 400'000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string recorded = archive();
    kept.push_back(std::count(recorded.begin(), recorded.end(), '\n'));
  }
  // The kills fell inside the batch: the first left items to do.
  EXPECT_LT(kept.front(), 20) << ::testing::PrintToString(kept);
  const Outcome last = run(args);
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(tree(work() / "resumed"), clean);
  EXPECT_TRUE(leftovers(work() / "resumed").empty());
  std::string expected;
  for (int id : ids) expected += "taobao " + std::to_string(id) + "\n";
  std::string recorded = archive();
  std::vector<std::string> lines;
  for (std::istringstream in(recorded); std::getline(in, recorded);) lines.push_back(recorded);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  EXPECT_EQ(sorted, expected);
}

}  // namespace
