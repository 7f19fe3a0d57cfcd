// A page saved "complete" whose pictures are left only as the browser's copies in its own
// "NAME_files" folder: each such copy is taken from that folder (a plain file directly in it,
// never through a link, never anything else on the disk), a web address wins where the page
// still has one, and "详情.html" points at the copy it stored.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/todays/saved_copies.h"
#include "services/encoding.h"
#include "services/files.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

namespace fs = std::filesystem;

// The decoy's bytes, written beside the page and in another page's "_files" folder; finding them
// in "详情.html", or any stored file coming from them, would mean the job read outside the page's
// own copies folder.
const std::string kSecret = "SECRET decoy outside the copies' folder";
const Text kFolder = "660000000001_柯岫淘图";

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each copy holds its own file name, so a stored file's bytes show which copy it came from and can
// never equal what the test server serves.
std::string copyBytes(const std::string& name) {
  return "copy of " + name;
}

// files/item.html, its item_files/ with the browser's copies, and outside it a decoy that a
// symbolic link in the folder and "../" references lead to.
void lay(const fs::path& files, const Site& site, bool folderIsALink = false) {
  put(files / "item.html", withServer(fixture("todays/complete_saved.html"), site.origin()));
  put(files / "secret.jpg", kSecret);
  // With folderIsALink the copies are written to "elsewhere", and "item_files" is made afterwards
  // as a directory link to it.
  const fs::path copies = folderIsALink ? files / "elsewhere" : files / "item_files";
  fs::create_directory(copies);
  // The browser's copies: Main1, Red and Desc1 are stored from them, Main2's copy loses to the web
  // address the page still has, and s.gif is a spacer.
  for (const std::string name :
       {"O1CN01cMain1_!!66.jpg_60x60q90.jpg", "O1CN01cMain2_!!66.jpg_60x60q90.jpg",
        "O1CN01cRed_!!66.jpg_40x40q90.jpg", "O1CN01cDesc1_!!66.jpg", "s.gif"})
    put(copies / name, copyBytes(name));
  // A link inside the copies folder that leads to the decoy; the picture it stands for must fail
  // instead of being stored.
  fs::create_symlink("../secret.jpg", copies / "link.jpg");
  fs::create_directory(files / "other_files");
  // A copy with an item-like name in another "_files" folder, holding the decoy, so a reference
  // reaching it would show up as secret bytes.
  put(files / "other_files" / "O1CN01cOther_!!66.jpg", kSecret);
  if (folderIsALink) fs::create_directory_symlink(copies, files / "item_files");
}

// Only "./item_files/NAME" or "item_files/NAME" with a plain name counts; it is percent-decoded
// (%21 becomes '!') and turned into a file address beside the page, while "..", encoded "..",
// subfolders, other folders and web addresses are all dropped.
TEST(TodaysSavedCopies, OnlyPlainNamesInThePagesOwnFolder) {
  const SavedCopies copies("/home/u/shop/item.html");
  const Text page =
      "<img src=\"./item_files/a%21%21.jpg\"><i style=\"background:url(item_files/b.png)\">"
      "<img src=\"./item_files/../x.jpg\"><img src=\"../item_files/c.jpg\">"
      "<img src=\"./item_files/d/e.jpg\"><img src=\"./other_files/f.jpg\">"
      "<img src=\"./item_files/%2E%2E\"><img src=\"https://a.cn/item_files/g.jpg\">";
  std::vector<Text> found;
  for (const FoundAddress& one : copies.find(page)) found.push_back(one.address);
  EXPECT_EQ(found, (std::vector<Text>{"file:///home/u/shop/item_files/a!!.jpg",
                                      "file:///home/u/shop/item_files/b.png"}));
  EXPECT_TRUE(copies.holds("file:///home/u/shop/item_files/a!!.jpg"));
  EXPECT_FALSE(copies.holds("file:///home/u/shop/item_files/d/e.jpg"));
  EXPECT_FALSE(copies.holds("file:///home/u/shop/other_files/f.jpg"));
  // A SavedCopies made with no page holds no address and finds none.
  EXPECT_FALSE(SavedCopies().holds("file:///home/u/shop/item_files/a!!.jpg"));
  EXPECT_TRUE(SavedCopies().find(page).empty());
}

class TodaysSavedCopiesJob : public ::testing::TestWithParam<int> {};

TEST_P(TodaysSavedCopiesJob, ACopyIsThePictureWhereNoWebAddressIsLeftAndNothingElseIsRead) {
  Site site;
  // Only Main2, which the page still names by web address, and Desc2, which has no copy, are
  // served.
  site.pictures({"/imgextra/i2/66/O1CN01cMain2_!!66.jpg", "/imgextra/i3/66/O1CN01cDesc2_!!66.jpg"});
  TempFolder save, files;
  lay(files.path(), site);
  const JobRun run = runTodays(site, save, files.text() + "/item.html", {.parallel = GetParam()});
  std::map<Text, std::string> tree = run.tree;
  const Text detailPath = kFolder + "/宝贝描述/详情.html";
  ASSERT_EQ(tree.count(detailPath), 1u);
  const std::string detail = tree[detailPath];
  tree.erase(detailPath);
  // The symbolic link fails as a picture would, keeping its place (3).
  EXPECT_EQ(
      tree,
      (std::map<Text, std::string>{
          {kFolder, "<folder>"},
          {kFolder + "/主图及属性图", "<folder>"},
          {kFolder + "/主图及属性图/1.jpg", copyBytes("O1CN01cMain1_!!66.jpg_60x60q90.jpg")},
          {kFolder + "/主图及属性图/2.jpg", pictureBytes("/imgextra/i2/66/O1CN01cMain2_!!66.jpg")},
          {kFolder + "/主图及属性图/4.jpg", copyBytes("O1CN01cRed_!!66.jpg_40x40q90.jpg")},
          {kFolder + "/宝贝描述", "<folder>"},
          {kFolder + "/宝贝描述/A0.jpg", copyBytes("O1CN01cDesc1_!!66.jpg")},
          {kFolder + "/宝贝描述/A1.jpg", pictureBytes("/imgextra/i3/66/O1CN01cDesc2_!!66.jpg")},
      }));
  // Four main and property pictures are counted: three stored, none already there, and one failed,
  // the linked 3.jpg.
  EXPECT_NE(run.log.find(summaryLine("主图及属性图", 4, 3, 0, 1)), Text::npos) << run.log;
  // The page and the copies come from disk, so the server sees only the two pictures.
  EXPECT_EQ(site.server.total(), 2);
  // The description points at stored files by relative name, including the main picture it shares
  // with the gallery.
  for (const std::string& needle : {std::string("src=\"A0.jpg\""), std::string("src=\"A1.jpg\""),
                                    std::string("src=\"../主图及属性图/1.jpg\"")})
    EXPECT_NE(detail.find(needle), std::string::npos) << needle << "\n" << detail;
  EXPECT_EQ(detail.find("file:"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("secret"), std::string::npos) << detail;
  EXPECT_NE(run.facts.find(textToUtf8("颜色分类：红色 → 4.jpg")), std::string::npos) << run.facts;

  // On the second run everything is already in place: the tree is unchanged and the server count
  // stays at 2.
  const JobRun again = runTodays(site, save, files.text() + "/item.html", {.parallel = GetParam()});
  EXPECT_EQ(again.tree, run.tree);
  EXPECT_EQ(site.server.total(), 2);
}

TEST_P(TodaysSavedCopiesJob, ACopiesFolderThatIsALinkIsNeverRead) {
  Site site;
  site.pictures({"/imgextra/i2/66/O1CN01cMain2_!!66.jpg", "/imgextra/i3/66/O1CN01cDesc2_!!66.jpg"});
  TempFolder save, files;
  lay(files.path(), site, true);
  const JobRun run = runTodays(site, save, files.text() + "/item.html", {.parallel = GetParam()});
  // Each stored file's bytes come from the server, never from a copy reached through the linked
  // folder.
  for (const auto& [name, bytes] : run.tree)
    EXPECT_EQ(bytes.find("copy of"), std::string::npos) << name;
  EXPECT_EQ(run.tree.at(kFolder + "/主图及属性图/2.jpg"),
            pictureBytes("/imgextra/i2/66/O1CN01cMain2_!!66.jpg"));
  // Only Main2 is stored from its web address, and the three pictures left only as copies fail.
  EXPECT_NE(run.log.find(summaryLine("主图及属性图", 4, 1, 0, 3)), Text::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Transfers, TodaysSavedCopiesJob, ::testing::Values(1, 6));

}  // namespace
}  // namespace taotu::test
