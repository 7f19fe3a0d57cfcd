// Mobile item pages (detail.m.tmall.com, Taobao's m. hosts, m.1688.com), saved from the browser
// or fetched, give the tree the desktop page of the same item gives: the same pictures under
// the same names, the same description pictures, the same facts.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/todays/item_id.h"
#include "services/encoding.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// One item as served by two pages: name picks the fixtures "<name>_desktop.html" and
// "<name>_mobile.html" and also names each instantiated test.
struct Twin {
  std::string name;
  // The item id: the runs store under "<key>_柯岫淘图" and the fetched test asks for
  // "item.htm?id=<key>".
  Text key;
  // Order matters: the k-th target is expected as "(k+1).jpg", so the first target listed must be
  // the first main picture.
  std::vector<std::string> item;       // 1.*, 2.* … as served
  std::vector<std::string> described;  // A0.*, A1.* …
};

// Lets gtest name a failing twin by its name instead of dumping its fields.
void PrintTo(const Twin& twin, std::ostream* out) {
  *out << twin.name;
}

std::vector<Twin> twins() {
  // Builds a target from a shard and a name; for example tm("i1", "tw1") gives
  // "/imgextra/i1/630/O1CN01tw1_!!630.jpg". Shards repeat across pictures, so only the names keep
  // targets apart.
  const auto tm = [](const std::string& shard, const std::string& name) {
    return "/imgextra/" + shard + "/630/O1CN01" + name + "_!!630.jpg";
  };
  const auto cib = [](const std::string& name) {
    return "/img/ibank/O1CN01" + name + "_!!2200-0-cib.jpg";
  };
  // The Tmall twin has five item pictures and two description pictures; the 1688 twin has four and
  // one.
  return {{"tmall",
           "630000000001",
           {tm("i1", "tw1"), tm("i2", "tw2"), tm("i3", "tw3"), tm("i4", "twCamel"),
            tm("i1", "twBlack")},
           {tm("i1", "twD1"), tm("i2", "twD2")}},
          {"1688",
           "740000000001",
           {cib("mt1"), cib("mt2"), cib("mtWhite"), cib("mtGrey")},
           {cib("mtD1")}}};
}

// The tree less "详情.html", which each page composes from its own markup.
std::map<Text, std::string> withoutDetail(std::map<Text, std::string> tree, const Text& key) {
  // Erasing a name that is absent changes nothing, so this does not check that "详情.html" was
  // written; the saved-page test reads it with at() for that.
  tree.erase(key + "_柯岫淘图/宝贝描述/详情.html");
  return tree;
}

class MobileTwins : public ::testing::TestWithParam<Twin> {};

TEST_P(MobileTwins, ASavedMobilePageGivesTheDesktopPagesTree) {
  const Twin& twin = GetParam();
  // Each round builds its own site and folders, so the six-transfer round never finds files left
  // by the single-transfer one.
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    Site site;
    site.pictures(twin.item);
    site.pictures(twin.described);
    // Separate save folders keep each page's tree apart; files holds the two pages under "0"
    // (desktop) and "1" (mobile).
    TempFolder files, desktopSave, mobileSave;
    JobRun runs[2];
    for (const int mobile : {0, 1}) {
      const std::string page =
          fixture("todays/mobile/" + twin.name + (mobile ? "_mobile.html" : "_desktop.html"));
      std::filesystem::create_directory(files.path() / std::to_string(mobile));
      // The job is given this file's path, not a web address, so each page is read as a saved
      // page.
      std::ofstream(files.path() / std::to_string(mobile) / "item.html", std::ios::binary)
          << pointedAtServer(page, site);
      runs[mobile] = runTodays(site, mobile ? mobileSave : desktopSave,
                               files.text() + "/" + std::to_string(mobile) + "/item.html",
                               {.parallel = parallel});
    }
    const Text folder = twin.key + "_柯岫淘图";
    std::map<Text, std::string> expected{{folder, "<folder>"},
                                         {folder + "/主图及属性图", "<folder>"},
                                         {folder + "/宝贝描述", "<folder>"}};
    // The k-th item picture is expected as (k+1).jpg; for the Tmall twin, twCamel at index 3
    // becomes "4.jpg".
    for (size_t k = 0; k < twin.item.size(); ++k)
      expected[folder + "/主图及属性图/" + std::to_string(k + 1) + ".jpg"] =
          pictureBytes(twin.item[k]);
    for (size_t j = 0; j < twin.described.size(); ++j)
      expected[folder + "/宝贝描述/" + letterDigit(j) + ".jpg"] = pictureBytes(twin.described[j]);
    // Both runs are held to one expected tree, so the desktop and mobile pages agree picture by
    // picture and name by name.
    EXPECT_EQ(withoutDetail(runs[0].tree, twin.key), expected);
    EXPECT_EQ(withoutDetail(runs[1].tree, twin.key), expected);
    EXPECT_EQ(runs[1].facts, runs[0].facts);
    // Guards against both fact texts being equal only because both are empty: the desktop one must
    // carry a title line.
    EXPECT_NE(runs[0].facts.find(textToUtf8("标题：")), std::string::npos) << runs[0].facts;
    // Each "详情.html" shows the same pictures from the folders.
    for (const JobRun& run : runs) {
      // at() throws if a run wrote no "详情.html", which fails the test.
      const std::string detail = run.tree.at(folder + "/宝贝描述/详情.html");
      for (size_t j = 0; j < twin.described.size(); ++j)
        EXPECT_NE(detail.find("src=\"" + letterDigit(j) + ".jpg\""), std::string::npos) << detail;
    }
  }
}

TEST_P(MobileTwins, AFetchedMobilePageGivesTheDesktopPagesPictures) {
  const Twin& twin = GetParam();
  Site site;
  site.pictures(twin.item);
  site.pictures(twin.described);
  // Index 0 serves the desktop page and 1 the mobile page, each under its own path with the same
  // id query.
  for (const int mobile : {0, 1})
    site.server.on(
        "/" + std::to_string(mobile) + "/item.htm?id=" + twin.key,
        Reply{.body = pointedAtServer(fixture("todays/mobile/" + twin.name +
                                              (mobile ? "_mobile.html" : "_desktop.html")),
                                      site)});
  TempFolder desktopSave, mobileSave;
  const JobRun desktop =
      runTodays(site, desktopSave, site.origin() + "/0/item.htm?id=" + twin.key, {.parallel = 6});
  const JobRun mobile =
      runTodays(site, mobileSave, site.origin() + "/1/item.htm?id=" + twin.key, {.parallel = 6});
  EXPECT_EQ(withoutDetail(mobile.tree, twin.key), withoutDetail(desktop.tree, twin.key));
  // Three folders, the item pictures, the description pictures and "详情.html": for the Tmall twin 3
  // + 5 + 2 + 1 = 11.
  EXPECT_EQ(mobile.tree.size(), 3 + twin.item.size() + twin.described.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Pages, MobileTwins, ::testing::ValuesIn(twins()),
                         [](const ::testing::TestParamInfo<Twin>& info) {
                           return info.param.name;
                         });

// Known mobile hosts map to the desktop address of the same id, dropping other query parts; a
// desktop address, an address without an id, and a host that only contains "m.taobao.com" before
// another domain all come back unchanged.
TEST(MobileAddress, IsTheDesktopPagesAddress) {
  for (const auto& [mobile, desktop] : std::vector<std::pair<Text, Text>>{
           {"https://detail.m.tmall.com/item.htm?id=630000000001&spm=a",
            "https://detail.tmall.com/item.htm?id=630000000001"},
           {"https://h5.m.taobao.com/awp/core/detail.htm?id=520000000001",
            "https://item.taobao.com/item.htm?id=520000000001"},
           {"https://main.m.taobao.com/detail/index.html?id=520000000001",
            "https://item.taobao.com/item.htm?id=520000000001"},
           {"https://m.1688.com/offer/740000000001.html?spm=b",
            "https://detail.1688.com/offer/740000000001.html"},
           {"https://item.taobao.com/item.htm?id=1", "https://item.taobao.com/item.htm?id=1"},
           {"https://h5.m.taobao.com/awp/core/detail.htm",
            "https://h5.m.taobao.com/awp/core/detail.htm"},
           {"https://evilm.taobao.com.example/item.htm?id=1",
            "https://evilm.taobao.com.example/item.htm?id=1"},
       })
    EXPECT_EQ(desktopItemAddress(mobile), desktop) << mobile;
}

}  // namespace
}  // namespace taotu::test
