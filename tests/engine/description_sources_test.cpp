// The second and third ways an item page names its description, and the ways a description
// can fail to arrive.
#include <gtest/gtest.h>

#include "tests/engine/job_harness.h"

namespace taotu::test {
namespace {

// The item page names its description at /desc/2.htm?v=1, and its two pictures are expected as
// A0.jpg and A1.png, so this way numbers from zero and each file keeps its own extension.
TEST(DescriptionSources, DescUrlNamesPicturesFromA0) {
  Site site;
  TempFolder save;
  site.serve("/item.htm?id=8", "item_descurl.html");
  site.serve("/desc/2.htm?v=1", "desc2.htm");
  site.pictures({"/d2/x.jpg", "/d2/y.png"});
  RecordingForm form;
  runPageJob(prepare(form, site.server.url("/item.htm?id=8"), save));

  // The whole tree is compared, so an extra file fails the test just as a missing one does.
  EXPECT_EQ(savedTree(save.path()),
            (std::map<Text, std::string>{
                {"8_柯岫淘图", "<folder>"},
                {"8_柯岫淘图/主图及属性图", "<folder>"},
                {"8_柯岫淘图/宝贝描述", "<folder>"},
                {"8_柯岫淘图/宝贝描述/A0.jpg", pictureBytes("/d2/x.jpg")},
                {"8_柯岫淘图/宝贝描述/A1.png", pictureBytes("/d2/y.png")},
                {"8_柯岫淘图/宝贝描述/详情.html", site.page("desc2_saved.html")},
                // The page yields links, none a style sheet: the folder is made all the same.
                {"8_柯岫淘图/其他图片", "<folder>"},
            }));
  // Each picture address is logged in full with the site's origin, in the order listed, each line
  // ending in CRLF.
  EXPECT_EQ(form.text(Control::ImageUrlLog),
            site.origin() + "/d2/x.jpg\r\n" + site.origin() + "/d2/y.png\r\n");
  EXPECT_EQ(form.text(Control::DescriptionBox), site.page("desc2_saved.html"));
  EXPECT_EQ(form.text(Control::StyleSheetBox), "");
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(2));
  // The bar climbs to 100 and then ends back at 0.
  EXPECT_EQ(form.positionsWritten(), (std::vector<int>{1, 10, 20, 30, 40, 100, 0}));
}

// Eleven links are expected as A1 to A10 and then B1, so this way numbers from one and rolls to
// the next letter after A10. The gif whose query ends in .jpg is stored as A5.jpg, so the
// extension comes from the end of the whole address.
TEST(DescriptionSources, TfsUrlNamesPicturesFromA1ByWrittenFiles) {
  Site site;
  TempFolder save;
  site.serve("/item.htm?id=9", "item_tfs.html");
  site.serve("/desc/3.htm", "desc3.htm");
  const std::vector<std::string> pictures = {
      "/d3/t1.jpg", "/d3/t2.jpg", "/d3/t3.jpg", "/d3/t4.jpg",  "/d3/t5.gif?f=.jpg", "/d3/t6.png",
      "/d3/t7.jpg", "/d3/t8.jpg", "/d3/t9.jpg", "/d3/t10.jpg", "/d3/t11.jpg"};
  site.pictures(pictures);
  RecordingForm form;
  runPageJob(prepare(form, site.server.url("/item.htm?id=9"), save));

  const Text desc = "9_柯岫淘图/宝贝描述/";
  const std::vector<Text> names = {"A1.jpg", "A2.jpg", "A3.jpg", "A4.jpg",  "A5.jpg", "A6.png",
                                   "A7.jpg", "A8.jpg", "A9.jpg", "A10.jpg", "B1.jpg"};
  std::map<Text, std::string> expected = {
      {"9_柯岫淘图", "<folder>"},          {"9_柯岫淘图/主图及属性图", "<folder>"},
      {"9_柯岫淘图/宝贝描述", "<folder>"}, {desc + "详情.html", site.page("desc3_saved.html")},
      {"9_柯岫淘图/其他图片", "<folder>"},
  };
  Text log;
  // Pairs the i-th name with the i-th picture, so the files must follow link order, and the log
  // must hold every address, query included.
  for (size_t i = 0; i < names.size(); ++i) {
    expected[desc + names[i]] = pictureBytes(pictures[i]);
    log += site.origin() + pictures[i] + "\r\n";
  }
  EXPECT_EQ(savedTree(save.path()), expected);
  EXPECT_EQ(form.text(Control::ImageUrlLog), log);
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(11));
}

TEST(DescriptionSources, TfsDigitsLagBehindWhenANameExists) {
  Site site;
  TempFolder save;
  site.serve("/item.htm?id=9", "item_tfs.html");
  site.serve("/desc/3.htm", "desc3.htm");
  site.pictures({"/d3/t1.jpg", "/d3/t2.jpg", "/d3/t3.jpg", "/d3/t4.jpg", "/d3/t5.gif?f=.jpg",
                 "/d3/t6.png", "/d3/t7.jpg", "/d3/t8.jpg", "/d3/t9.jpg", "/d3/t10.jpg",
                 "/d3/t11.jpg"});
  std::filesystem::create_directories(save.path() / textToUtf8("9_柯岫淘图/宝贝描述"));
  // The file exists before the job starts, and its content "kept" shows whether the job overwrote
  // it.
  std::ofstream(save.path() / textToUtf8("9_柯岫淘图/宝贝描述/A2.jpg")) << "kept";
  RecordingForm form;
  runPageJob(prepare(form, site.server.url("/item.htm?id=9"), save));

  // Link 2 finds A2.jpg; the counter stays at 2, so links 3 to 5 are offered A2.jpg as well,
  // the png link is written as A2.png, and link 11 takes its letter from n but its digit from c.
  std::map<Text, std::string> tree = savedTree(save.path());
  // The description page is dropped from the comparison because this test is only about picture
  // names.
  tree.erase("9_柯岫淘图/宝贝描述/详情.html");
  // Links 3 to 5 leave no file of their own, and A2.jpg still holds "kept", so an existing name is
  // neither replaced nor retried under another name.
  EXPECT_EQ(tree, (std::map<Text, std::string>{
                      {"9_柯岫淘图", "<folder>"},
                      {"9_柯岫淘图/主图及属性图", "<folder>"},
                      {"9_柯岫淘图/宝贝描述", "<folder>"},
                      {"9_柯岫淘图/宝贝描述/A1.jpg", pictureBytes("/d3/t1.jpg")},
                      {"9_柯岫淘图/宝贝描述/A2.jpg", "kept"},
                      {"9_柯岫淘图/宝贝描述/A2.png", pictureBytes("/d3/t6.png")},
                      {"9_柯岫淘图/宝贝描述/A3.jpg", pictureBytes("/d3/t7.jpg")},
                      {"9_柯岫淘图/宝贝描述/A4.jpg", pictureBytes("/d3/t8.jpg")},
                      {"9_柯岫淘图/宝贝描述/A5.jpg", pictureBytes("/d3/t9.jpg")},
                      {"9_柯岫淘图/宝贝描述/A6.jpg", pictureBytes("/d3/t10.jpg")},
                      {"9_柯岫淘图/宝贝描述/B7.jpg", pictureBytes("/d3/t11.jpg")},
                      {"9_柯岫淘图/其他图片", "<folder>"},
                  }));
}

// A page that names its description with the first marker at an address nobody answers.
class UnreachableDescription : public ::testing::Test {
 protected:
  // Each test gets a fresh fixture, so both tests below see the same one-line item page with their
  // own Site and folder.
  UnreachableDescription() {
    site.server.on("/item.htm?id=3", Reply{.body = "<script>g_config.dynamicScript(\"" +
                                                   closedOrigin() + "/desc.js\");</script>"});
  }
  Site site;
  TempFolder save;
};

// Although nothing arrives, the folders are still made and an empty 详情.html is written, and the
// description box is left empty.
TEST_F(UnreachableDescription, WritesAnEmptyLocalPage) {
  RecordingForm form;
  runPageJob(prepare(form, site.server.url("/item.htm?id=3"), save));
  EXPECT_EQ(savedTree(save.path()), (std::map<Text, std::string>{
                                        {"3_柯岫淘图", "<folder>"},
                                        {"3_柯岫淘图/主图及属性图", "<folder>"},
                                        {"3_柯岫淘图/宝贝描述", "<folder>"},
                                        {"3_柯岫淘图/宝贝描述/详情.html", ""},
                                        {"3_柯岫淘图/其他图片", "<folder>"},
                                    }));
  EXPECT_EQ(form.text(Control::DescriptionBox), "");
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(0));
}

TEST_F(UnreachableDescription, KeepsAnEarlierLocalPage) {
  // The line ends in CRLF and is compared byte for byte, so any rewrite of the file would show.
  const std::string earlier = "<p><img src=\"A0.jpg\"></p>\r\n";
  std::filesystem::create_directories(save.path() / textToUtf8("3_柯岫淘图/宝贝描述"));
  std::ofstream(save.path() / textToUtf8("3_柯岫淘图/宝贝描述/详情.html")) << earlier;
  RecordingForm form;
  runPageJob(prepare(form, site.server.url("/item.htm?id=3"), save));
  // A failed fetch leaves an existing 详情.html as it was and shows its content in the description
  // box.
  EXPECT_EQ(savedTree(save.path())["3_柯岫淘图/宝贝描述/详情.html"], earlier);
  EXPECT_EQ(form.text(Control::DescriptionBox), earlier);
}

TEST(DescriptionSources, AnAddressThatCannotBeCutOutIsLikeNoMarker) {
  // Each marker without a usable address behind it: last on the page, the split text
  // missing, no quote, the split text doubled.
  for (const std::string page :
       {"x g_config.dynamicScript(\"", "\"descUrl\" is a word", "data-tfs-url=nothing",
        "descUrl\":\"descUrl\":\"http://127.0.0.1:1/a.jpg\""}) {
    // Each page gets a fresh Site and folder, so one case's files cannot satisfy another case's
    // checks.
    Site site;
    TempFolder save;
    site.server.on("/item.htm?id=4", Reply{.body = page});
    RecordingForm form;
    // The box is filled beforehand, so a job that touched it would change "before".
    form.put(Control::DescriptionBox, "before");
    runPageJob(prepare(form, site.server.url("/item.htm?id=4"), save));
    EXPECT_EQ(form.text(Control::DescriptionBox), "before") << page;
    // Unlike the unreachable address above, these pages do not even make the description folder.
    EXPECT_FALSE(std::filesystem::exists(save.path() / textToUtf8("4_柯岫淘图/宝贝描述"))) << page;
  }
}

}  // namespace
}  // namespace taotu::test
