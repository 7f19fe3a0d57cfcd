// taotu-cli on a disk that fills up: a real small file system (a 600 KB tmpfs, where the test
// may mount one; skipped elsewhere). The first picture the disk refuses ends the run's
// fetching, in this item and the batch's next: it is said once, with the disk's words, the
// run exits 4, nothing half written is left, and a run after the space is freed completes.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace {

class CliDiskTest : public CliTest {
 protected:
  void TearDown() override {
    if (mounted_) ::umount(small().c_str());
    CliTest::TearDown();
  }
  fs::path small() const { return root_ / "small"; }
  bool mountSmall(const char* size) {
    fs::create_directories(small());
    const std::string options = std::string("size=") + size;
    const unsigned long flags = mounted_ ? MS_REMOUNT : 0;
    mounted_ = ::mount("tmpfs", small().c_str(), "tmpfs", flags, options.c_str()) == 0 || mounted_;
    return mounted_;
  }
  size_t asked(const std::string& target) const {
    size_t count = 0;
    for (const taotu::test::Request& request : server_.requests())
      count += request.target() == target;
    return count;
  }
  bool mounted_ = false;
};

TEST_F(CliDiskTest, AFullDiskEndsTheRunsFetchingSaysSoOnceAndARerunCompletes) {
  if (::geteuid() != 0 || !mountSmall("600k")) GTEST_SKIP() << "no tmpfs can be mounted here";
  // The description's picture is more than the disk holds. (The original rules number the
  // item stage's pictures by what was written before them, so a rerun fills no gap there: the
  // description's are named by position.)
  const std::string big(700 << 10, 'p');
  server_.on("/cli/desc1.gif", Reply{.body = "GIF89a" + big});
  server_.on("/cli/item.htm?id=124",
             Reply{.body = replaced(fixture("cli_item.html"), "@ORIGIN@", url(""))});
  const std::string folder = small().string();
  const Outcome full =
      run({"-j", "1", "-o", folder, url("/cli/item.htm?id=123"), url("/cli/item.htm?id=124")});

  EXPECT_EQ(full.status, 4) << full.err;
  const std::string said = "taotu-cli: " + folder + ": no space left on the disk\n";
  EXPECT_NE(full.err.find(said), std::string::npos) << full.err;
  EXPECT_EQ(full.err.find(said), full.err.rfind(said)) << full.err;
  EXPECT_NE(full.err.find("taotu-cli: " + url("/cli/desc1.gif") + ": no space\n"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(full.err.find("too large"), std::string::npos) << full.err;
  // Nothing asked after the picture the disk refused: not the page again for its sheets, not
  // the sheet, not the next item of the batch.
  std::cout << "requests of the run the disk cut: " << server_.total() << "\n";
  EXPECT_EQ(server_.requests().back().target(), "/cli/desc1.gif");
  for (const char* target : {"/cli/style.css", "/cli/bg.png", "/cli/item.htm?id=124"})
    EXPECT_EQ(asked(target), 0u) << target;
  EXPECT_EQ(asked("/cli/item.htm?id=123"), 1u);
  // Only whole pictures, no temporary file.
  EXPECT_EQ(tree(small()), (std::map<std::string, std::string>{
                               {"123_柯岫淘图/主图及属性图/1.jpg", "main picture one"},
                               {"123_柯岫淘图/主图及属性图/2.jpg", "main picture two"}}));

  ASSERT_TRUE(mountSmall("8m"));
  const Outcome rerun =
      run({"-j", "1", "-o", folder, url("/cli/item.htm?id=123"), url("/cli/item.htm?id=124")});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  const auto files = tree(small());
  EXPECT_EQ(files.at("123_柯岫淘图/宝贝描述/A0.gif"), "GIF89a" + big);
  EXPECT_EQ(files.at("123_柯岫淘图/其他图片/1.png"), "\x89PNG background");
  EXPECT_EQ(files.at("124_柯岫淘图/宝贝描述/A0.gif"), "GIF89a" + big);
  EXPECT_EQ(files.size(),
            10u);  // each item: two main pictures, the description, its page, the sheet's
}

}  // namespace
