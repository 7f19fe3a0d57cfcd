// "宝贝信息.txt": the facts an item page gives (title, shop, price shown, each choice with the
// file of its picture), read from pages as the marketplaces wrote them; the file written in
// UTF-8 beside the item's folders, rewritten when the facts change and keeping a fact a later
// page no longer gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/todays/document_text.h"
#include "engine/todays/facts_file.h"
#include "engine/todays/item_facts.h"
#include "services/encoding.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// Turns a fixture under todays/ into the text that documentText gives for its raw bytes, which is
// the form itemFacts reads. The other results of documentText are dropped.
Text pageText(const std::string& name) {
  const std::string page = fixture("todays/" + name);
  return documentText(Bytes(page.begin(), page.end())).text;
}

// Fields a case leaves out take their default values, so itemFacts must give those defaults too.
// Here that means address, id and price for every case, and shop for two cases.
TEST(TodaysFacts, WhatRealPagesSayOfTheirItem) {
  struct Case {
    std::string fixture;
    ItemFacts facts;
  };
  // Seller numbers that appear twice in each picture address, held once so the expected addresses
  // are built from their parts.
  const Text tm = "2616970884", tb20 = "2206413590127";
  // A choice whose third part is "" has no picture on its page, and it must still come out in the
  // listed order rather than be dropped. On a mismatch, the message also prints the facts file
  // made from the page so the reader's result can be seen.
  for (const Case& c : std::vector<Case>{
           {"real/tmall2017.html",
            {.title = "真皮单肩包女2017新款",
            .shop = "XX旗舰店",
            .choices = {{"颜色分类", "红色",
                         "https://img.alicdn.com/bao/uploaded/i1/" + tm + "/TB2jRed_!!" + tm +
                             ".jpg"},
                        {"颜色分类", "白色",
                         "https://img.alicdn.com/bao/uploaded/i2/" + tm + "/TB2jWhite_!!" + tm +
                             ".jpg"}}}},
           {"real/taobao2017.html",
            {.title = "韩版宽松毛衣女2017秋冬新款",
            .choices = {{"尺码", "S", ""},
                        {"尺码", "M", ""},
                        {"颜色分类", "黑色",
                         "https://gd2.alicdn.com/imgextra/i2/134583372/TB2kBlack_!!134583372.jpg"},
                        {"颜色分类", "米白色",
                         "https://gd3.alicdn.com/imgextra/i3/134583372/TB2kWhite_!!134583372.jpg"},
                        {"颜色分类", "军绿色", ""}}}},
           {"real/taobao2020.html",
            {.title = "复古碎花连衣裙女夏季新款",
            .shop = "花间集原创女装",
            .choices = {{"颜色分类", "红色碎花",
                         "https://img.alicdn.com/imgextra/i4/" + tb20 + "/O1CN01fRed_!!" + tb20 +
                             ".jpg"},
                        {"颜色分类", "蓝色碎花",
                         "https://img.alicdn.com/imgextra/i2/" + tb20 + "/O1CN01fBlue_!!" + tb20 +
                             ".jpg"}}}},
           {"real/1688_2024.html",
            {.title = "跨境不锈钢保温杯大容量户外运动水杯",
            .choices = {{"颜色", "中国红",
                         "https://cbu01.alicdn.com/img/ibank/O1CN01cupRed_!!935747093-0-cib.jpg"},
                        {"颜色", "曜石黑",
                         "https://cbu01.alicdn.com/img/ibank/"
                         "O1CN01cupBlack_!!935747093-0-cib.jpg"}}}},
       })
    EXPECT_EQ(itemFacts(pageText(c.fixture), "https://item.taobao.com/item.htm"), c.facts)
        << c.fixture << "\n"
        << textToUtf8(factsFileText(itemFacts(pageText(c.fixture), "https://a.cn/")));
}

// Covers the line form of the facts file, its round trip through parsedFactsFile, and how
// mergedFacts combines an older and a newer reading.
TEST(TodaysFacts, TheFileReadsBackAndKeepsWhatALaterPageDoesNotSay) {
  // Built by position in the order address, id, title, shop, price, choices. Each choice is (name,
  // value, picture file), and an empty picture means none.
  const ItemFacts full{"https://item.taobao.com/item.htm?id=1",
                       "1",
                       "围巾",
                       "小铺",
                       "89.00",
                       {{"颜色分类", "红色", "2.jpg"}, {"尺码", "均码", ""}}};
  // Each fact is "label：value" ending in CRLF, written in the order address, id, title, shop,
  // price, then each choice. A choice with a picture adds " → file" and one without ends at its
  // value. An empty field writes no line, so facts with only a title give a single line.
  EXPECT_EQ(factsFileText(full),
            "地址：https://item.taobao.com/item.htm?id=1\r\n编号：1\r\n标题：围巾\r\n店铺：小铺\r\n"
            "价格：89.00\r\n颜色分类：红色 → 2.jpg\r\n尺码：均码\r\n");
  // parsedFactsFile must give back exactly what factsFileText wrote, including choices with no
  // picture. The merge of a later run starts from what is read back here.
  EXPECT_EQ(parsedFactsFile(factsFileText(full)), full);
  // A line break from the page never makes a line of its own.
  EXPECT_EQ(factsFileText({.title = "a\r\n价格：0"}), "标题：a  价格：0\r\n");

  // A later reading with a new title, no shop or price, a new picture for blue, and red listed
  // without a picture.
  const ItemFacts less{"https://item.taobao.com/item.htm?id=1",
                       "1",
                       "围巾 新款",
                       "",
                       "",
                       {{"颜色分类", "蓝色", "3.jpg"}, {"颜色分类", "红色", ""}}};
  // Trace: the title comes from the newer facts because it is not empty, and shop and price are
  // kept from the older because the newer has them empty. The newer choices come first, and red
  // takes the older "2.jpg" since the newer gives it none. The older size choice, absent from the
  // newer, is appended after them.
  EXPECT_EQ(
      mergedFacts(full, less),
      (ItemFacts{
          "https://item.taobao.com/item.htm?id=1",
          "1",
          "围巾 新款",
          "小铺",
          "89.00",
          {{"颜色分类", "蓝色", "3.jpg"}, {"颜色分类", "红色", "2.jpg"}, {"尺码", "均码", ""}}}));
  // Default facts on either side of the merge leave the other side unchanged.
  EXPECT_EQ(mergedFacts({}, full), full);
  EXPECT_EQ(mergedFacts(full, {}), full);
}

// Gives the inode number of the path, or 0 when stat fails. An equal number across runs shows that
// no new file took the old one's place at that path.
ino_t inodeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The parameter is the number of parallel transfers passed to runTodays.
class TodaysFactsJob : public ::testing::TestWithParam<int> {};

// Three runs into one save folder. The first writes the file, the second sees the same page, and
// the third sees a reduced page with another title.
TEST_P(TodaysFactsJob, WrittenBesideThePicturesRewrittenWhenTheyChangeNeverLost) {
  Site site;
  // Points the fixture's addresses at this server's origin, as eraText does in the harness.
  const std::string page = withServer(fixture("todays/facts.html"), site.origin());
  site.server.on("/item.htm?id=880000000001", Reply{.body = page});
  site.pictures({"/imgextra/i1/77/O1CN01fMain1_!!77.jpg", "/imgextra/i2/77/O1CN01fRed_!!77.jpg",
                 "/imgextra/i3/77/O1CN01fWhite_!!77.jpg"});
  TempFolder save;
  const Text address = site.origin() + "/item.htm?id=880000000001";
  const JobRun first = runTodays(site, save, address, {.parallel = GetParam()});
  // The picture file named after each choice is the one saved in the item's picture folder. 3.jpg
  // is checked below to hold the bytes of the white picture, and the size choice has no picture.
  const std::string expected =
      textToUtf8("地址：" + address +
                 "\r\n编号：880000000001\r\n标题：羊毛围巾女冬季 加厚\r\n店铺：暖冬小铺\r\n"
                 "价格：89.00-129.00\r\n颜色分类：酒红色 → 2.jpg\r\n颜色分类：米白色 → "
                 "3.jpg\r\n尺码：均码\r\n");
  EXPECT_EQ(first.facts, expected);
  EXPECT_EQ(first.tree.at("880000000001_柯岫淘图/主图及属性图/3.jpg"),
            pictureBytes("/imgextra/i3/77/O1CN01fWhite_!!77.jpg"));
  // The path is built from UTF-8 because the folder and file names are not ASCII.
  const std::filesystem::path file = save.path() / textToUtf8("880000000001_柯岫淘图/宝贝信息.txt");

  // The same facts again: the file is left as it is.
  const ino_t written = inodeOf(file);
  // A second run on the unchanged page must read back the same file text.
  EXPECT_EQ(runTodays(site, save, address, {.parallel = GetParam()}).facts, expected);
  // The same inode shows that no new file was created in place of the first.
  EXPECT_EQ(inodeOf(file), written);

  // A page that says less and names another title: the title changes, nothing is lost.
  std::string less = page;
  // Each marker must occur in the reduced page. The shop, price and size blocks are cut so the
  // page no longer gives those facts.
  for (const std::string& cut :
       {std::string("<div class=\"tb-shop-name\">"), std::string("<div class=\"tb-price\">"),
        std::string("<dl class=\"tb-prop\" id=\"J_Size\">")}) {
    const size_t at = less.find(cut);
    // Erases from the marker up to the next newline but not the newline itself, so the lines that
    // follow keep their places.
    less.erase(at, less.find('\n', at) - at);
  }
  less.replace(less.find("加厚\""), 4, "新款\"");
  // Serves the reduced page at the same target for the third run.
  site.server.on("/item.htm?id=880000000001", Reply{.body = less});
  const JobRun third = runTodays(site, save, address, {.parallel = GetParam()});
  // Only the title text changes. The shop, price and size choice, which the page no longer gives,
  // are kept from the file already written.
  EXPECT_EQ(third.facts, textToUtf8(replaceAll(utf8ToText(expected), "加厚", "新款")));
}

// With smart sorting off no item folder is made, so no facts file is written. The tree then holds
// exactly three entries, the three pictures, and no folder.
TEST(TodaysFactsFile, NoItemFolderNoFile) {
  Site site;
  site.server.on("/item.htm?id=880000000001",
                 Reply{.body = withServer(fixture("todays/facts.html"), site.origin())});
  site.pictures({"/imgextra/i1/77/O1CN01fMain1_!!77.jpg", "/imgextra/i2/77/O1CN01fRed_!!77.jpg",
                 "/imgextra/i3/77/O1CN01fWhite_!!77.jpg"});
  TempFolder save;
  const JobRun run =
      runTodays(site, save, site.origin() + "/item.htm?id=880000000001", {.smartSorting = false});
  EXPECT_EQ(run.facts, "");
  EXPECT_EQ(run.tree.size(), 3u);
}

// Runs each TodaysFactsJob test with 1 and with 6 parallel transfers.
INSTANTIATE_TEST_SUITE_P(Transfers, TodaysFactsJob, ::testing::Values(1, 6));

}  // namespace
}  // namespace taotu::test
