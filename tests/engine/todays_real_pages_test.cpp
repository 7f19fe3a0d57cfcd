// Whole jobs over item pages as the marketplaces wrote them and sellers' browsers saved them
// (Taobao and Tmall of 2017 and 2020, 1688 of 2024): the site's frame, the shop's modules and
// style rules, recommendations of other items, the description drawn with lazy pictures, and a
// saved page's own "_files" copies. Each page is read from a file, its marketplace hosts
// pointed at the test server. The item folder holds the item's pictures alone, each once, the
// first main picture as 1.*; the drawn description's own go to "宝贝描述"; nothing else is
// asked for; a second run asks for no picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/todays/links.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// One saved page: what the job must store, by the path each picture is served at.
struct RealPage {
  std::string fixture;  // under tests/fixtures/todays/real/
  Text itemId;
  std::vector<std::string> item;       // 1.*, 2.* …
  std::vector<std::string> described;  // A0.*, A1.* … (the description's own)
  std::vector<std::string> documents;  // the documents it may ask for (none answers)
  bool namesSheet = false;             // a style sheet, whose stage makes its folder
  // Saved by Firefox, which writes no "saved from" comment: the page's own data names the item.
  bool firefox = false;
  std::vector<std::string> videos{};  // 1.mp4 … in "宝贝视频"
};

void PrintTo(const RealPage& page, std::ostream* out) {
  *out << page.fixture;
}

std::string kindOf(const std::string& target) {
  return target.substr(target.rfind('.'));
}

const std::string tb = "134583372", tm = "2616970884", tb20 = "2206413590127",
                  cib = "935747093-0-cib";

std::vector<RealPage> realPages() {
  const auto tbx = [](const std::string& shard, const std::string& name) {
    return "/imgextra/" + shard + "/" + tb + "/" + name + "_!!" + tb + ".jpg";
  };
  const auto tmx = [](const std::string& path) { return path + "_!!" + tm + ".jpg"; };
  const auto t20 = [](const std::string& shard, const std::string& name) {
    return "/imgextra/" + shard + "/" + tb20 + "/" + name + "_!!" + tb20 + ".jpg";
  };
  const auto ibank = [](const std::string& name) {
    return "/img/ibank/" + name + "_!!" + cib + ".jpg";
  };
  std::vector<RealPage> pages{
      {"taobao2017.html",
       "557312345678",
       {"/bao/uploaded/i1/" + tb + "/TB2kMain1_!!" + tb + ".jpg",
        "/bao/uploaded/i4/" + tb + "/TB2kMain2_!!" + tb + ".jpg",
        "/bao/uploaded/i2/" + tb + "/TB2kMain3_!!" + tb + ".jpg",
        "/bao/uploaded/i3/" + tb + "/TB2kMain4_!!" + tb + ".jpg", tbx("i2", "TB2kBlack"),
        tbx("i3", "TB2kWhite")},
       {tbx("i1", "TB2kDesc1"), tbx("i2", "TB2kDesc2"),
        "/imgextra/i3/" + tb + "/TB2kDesc3_!!" + tb + ".gif"},
       {"/i5/550/310/557312345678/"}},
      {"tmall2017.html",
       "556677889900",
       {"/bao/uploaded/i3/" + tm + "/TB2jMain1_!!" + tm + ".jpg",
        tmx("/imgextra/i1/" + tm + "/TB2jMain2"), tmx("/imgextra/i2/" + tm + "/TB2jMain3"),
        tmx("/bao/uploaded/i1/" + tm + "/TB2jRed"), tmx("/bao/uploaded/i2/" + tm + "/TB2jWhite")},
       {tmx("/imgextra/i1/" + tm + "/TB2jDesc1"), tmx("/imgextra/i4/" + tm + "/TB2jMatch"),
        tmx("/imgextra/i2/" + tm + "/TB2jDesc2")},
       {"/i3/560/811/556677889900/"}},
      {"taobao2020.html",
       "652345678901",
       {t20("i1", "O1CN01fA1"), t20("i3", "O1CN01fA2"),
        "/bao/uploaded/i4/" + tb20 + "/O1CN01fA3_!!0-item_pic.jpg", t20("i2", "O1CN01fVid"),
        t20("i4", "O1CN01fRed"), t20("i2", "O1CN01fBlue")},
       {t20("i1", "O1CN01fD1"), t20("i2", "O1CN01fD2")},
       {"/app/detail-project/desc/", "/??code/"},
       true},
      // The same saved "complete": the browser's copies stand where it drew the gallery, the
      // choices and the video's cover, so the script data alone names them.
      {"taobao2020_complete.html",
       "652345678901",
       {t20("i1", "O1CN01fA1"), t20("i3", "O1CN01fA2"),
        "/bao/uploaded/i4/" + tb20 + "/O1CN01fA3_!!0-item_pic.jpg", t20("i4", "O1CN01fRed"),
        t20("i2", "O1CN01fBlue"), t20("i2", "O1CN01fVid")},
       {t20("i1", "O1CN01fD1"), t20("i2", "O1CN01fD2")},
       {"/app/detail-project/desc/"}},
      {"tmall2020.html",
       "618765432109",
       {"/bao/uploaded/i4/" + tm + "/O1CN01tm1_!!0-item_pic.jpg",
        tmx("/imgextra/i2/" + tm + "/O1CN01tm2"), tmx("/imgextra/i3/" + tm + "/O1CN01tm3"),
        tmx("/imgextra/i1/" + tm + "/O1CN01tm4"), tmx("/imgextra/i4/" + tm + "/O1CN01tmBlack"),
        tmx("/imgextra/i1/" + tm + "/O1CN01tmNavy"), tmx("/imgextra/i2/" + tm + "/O1CN01tmVideo")},
       {tmx("/imgextra/i1/" + tm + "/O1CN01tmD1"), tmx("/imgextra/i2/" + tm + "/O1CN01tmD2")},
       {"/i4/610/870/618765432109/"}},
      {"1688_2024.html",
       "745566778899",
       {ibank("O1CN01cup1"), ibank("O1CN01cup2"), ibank("O1CN01cup3"), ibank("O1CN01cupRed"),
        ibank("O1CN01cupBlack"), ibank("O1CN01cupVideo")},
       {ibank("O1CN01cupD1"), ibank("O1CN01cupD2")},
       {"/1688offer/"}},
  };
  const auto play = [](const std::string& path) { return "/play/u/" + path + ".mp4"; };
  for (RealPage& page : pages) {
    if (page.fixture.starts_with("taobao2020"))
      page.videos = {play("2206413590127/p/1/e/6/t/1/412345678901")};
    if (page.fixture == "tmall2020.html")
      page.videos = {play("2616970884/p/1/e/6/t/1/278899001122")};
    if (page.fixture == "1688_2024.html")
      page.videos = {play("2212345678901/p/2/e/6/t/1/400123456789")};
  }
  // The same page saved while the display box showed the third main picture: the gallery's
  // own order still makes the first one 1.*.
  const auto named = [&pages](const std::string& fixture) {
    return *std::find_if(pages.begin(), pages.end(),
                         [&](const RealPage& page) { return page.fixture == fixture; });
  };
  RealPage booth = named("tmall2020.html");
  booth.fixture = "tmall2020_booth.html";
  RealPage firefox = named("1688_2024.html");
  pages.push_back(booth);
  firefox.firefox = true;
  pages.push_back(firefox);
  return pages;
}

// The tree the page must give, "详情.html" aside.
std::map<Text, std::string> expectedTree(const RealPage& page) {
  const Text folder = page.itemId + "_柯岫淘图";
  std::map<Text, std::string> tree{{folder, "<folder>"},
                                   {folder + "/主图及属性图", "<folder>"},
                                   {folder + "/宝贝描述", "<folder>"}};
  if (page.namesSheet) tree[folder + "/其他图片"] = "<folder>";
  for (size_t k = 0; k < page.item.size(); ++k)
    tree[folder + "/主图及属性图/" + std::to_string(k + 1) + kindOf(page.item[k])] =
        pictureBytes(page.item[k]);
  for (size_t j = 0; j < page.described.size(); ++j)
    tree[folder + "/宝贝描述/" + letterDigit(j) + kindOf(page.described[j])] =
        pictureBytes(page.described[j]);
  return tree;
}

// The requests that are no description document, each with how often it was made.
std::map<std::string, int> pictureRequests(const std::vector<std::string>& requests,
                                           const RealPage& page) {
  std::map<std::string, int> counts;
  for (const std::string& target : requests) {
    const bool document = std::any_of(page.documents.begin(), page.documents.end(),
                                      [&](const std::string& d) { return target.starts_with(d); });
    if (!document) ++counts[target];
  }
  return counts;
}

class EachRealPage : public ::testing::TestWithParam<RealPage> {};

TEST_P(EachRealPage, TheItemsPicturesAloneOnceEachAndTheDrawnDescriptionApart) {
  const RealPage& page = GetParam();
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    Site site;
    for (const auto* targets : {&page.item, &page.described}) site.pictures(*targets);
    TempFolder save, files;
    std::filesystem::create_directory(files.path() / "item_files");
    std::string text = fixture("todays/real/" + page.fixture);
    if (page.firefox) {
      const size_t comment = text.find("<!-- saved from");
      text.erase(comment, text.find("-->", comment) + 3 - comment);
    }
    std::ofstream(files.path() / "item.html", std::ios::binary) << pointedAtServer(text, site);
    const Text address = files.text() + "/item.html";

    const JobRun first = runTodays(site, save, address, {.parallel = parallel});
    std::map<Text, std::string> tree = first.tree;
    const Text detail = page.itemId + "_柯岫淘图/宝贝描述/详情.html";
    ASSERT_EQ(tree.count(detail), 1u);
    const std::string detailHtml = tree[detail];
    tree.erase(detail);
    EXPECT_EQ(tree, expectedTree(page));
    std::map<std::string, int> once;
    for (const auto* targets : {&page.item, &page.described})
      for (const std::string& target : *targets) once[target] = 1;
    EXPECT_EQ(pictureRequests(first.requests, page), once);
    EXPECT_TRUE(first.stops.empty());
    // The drawn description's pictures are reached in the folders, placeholders gone. A spacer
    // without a real picture behind it keeps the saved page's copy as the browser wrote it
    // ("./item_files/s.gif"): there is nothing to show in its place.
    int local = 0;
    std::vector<Text> missing = missingLocalReferences(
        detailHtml, save.path() / textToUtf8(page.itemId + "_柯岫淘图/宝贝描述"), &local);
    const auto spacers =
        std::erase_if(missing, [](const Text& reference) { return isSpacer(reference); });
    EXPECT_EQ(missing, std::vector<Text>{});
    EXPECT_GE(local - static_cast<int>(spacers), static_cast<int>(page.described.size()));
    for (const char* placeholder : {"spaceball", "lazyload.png", "data:image"})
      EXPECT_EQ(detailHtml.find(placeholder), std::string::npos) << placeholder;

    const JobRun second = runTodays(site, save, address, {.parallel = parallel});
    EXPECT_EQ(second.tree, first.tree);
    EXPECT_EQ(pictureRequests(second.requests, page), (std::map<std::string, int>{}));
  }
}

TEST_P(EachRealPage, TheItemsVideoBesideItsPictures) {
  const RealPage& page = GetParam();
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    Site site;
    for (const auto* targets : {&page.item, &page.described, &page.videos}) site.pictures(*targets);
    TempFolder save, files;
    std::ofstream(files.path() / "item.html", std::ios::binary)
        << pointedAtServer(fixture("todays/real/" + page.fixture), site);
    const JobRun run =
        runTodays(site, save, files.text() + "/item.html", {.parallel = parallel, .videos = true});
    std::map<Text, std::string> tree = run.tree;
    tree.erase(page.itemId + "_柯岫淘图/宝贝描述/详情.html");
    std::map<Text, std::string> expected = expectedTree(page);
    const Text videos = page.itemId + "_柯岫淘图/宝贝视频";
    if (!page.videos.empty()) expected[videos] = "<folder>";
    for (size_t k = 0; k < page.videos.size(); ++k)
      expected[videos + "/" + std::to_string(k + 1) + ".mp4"] = pictureBytes(page.videos[k]);
    EXPECT_EQ(tree, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, EachRealPage, ::testing::ValuesIn(realPages()),
                         [](const ::testing::TestParamInfo<RealPage>& info) {
                           return "p" + info.param.fixture.substr(0, info.param.fixture.find('.')) +
                                  (info.param.firefox ? "_firefox" : "");
                         });

}  // namespace
}  // namespace taotu::test
