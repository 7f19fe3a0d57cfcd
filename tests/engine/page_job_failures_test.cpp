// Page jobs against pages, pictures and addresses that go wrong, and two jobs at once.
#include <gtest/gtest.h>

#include "tests/engine/job_harness.h"

namespace taotu::test {
namespace {

TEST(PageJobFailures, AnUnreachableItemPageYieldsNothing) {
  TempFolder save;
  RecordingForm form;
  runPageJob(prepare(form, closedOrigin() + "/item.htm?id=77", save));

  // The item-page stage makes its folders before the first link; the style-sheet stage
  // makes its own only per page link, and there is none.
  EXPECT_EQ(savedTree(save.path()), (std::map<Text, std::string>{
                                        {"77_柯岫淘图", "<folder>"},
                                        {"77_柯岫淘图/主图及属性图", "<folder>"},
                                    }));
  EXPECT_EQ(form.text(Control::ImageUrlLog), "");
  EXPECT_EQ(form.text(Control::StyleSheetBox), "");
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(0));
  EXPECT_EQ(form.positionsWritten(), (std::vector<int>{1, 10, 20, 30, 40, 100, 0}));
  EXPECT_EQ(form.caption(), "立即下载");
}

// The original rules fetch the item page again for its style sheets; a page whose first
// request failed is not asked for a second time, at one connection or six.
TEST(PageJobFailures, AnItemPageThatFailedIsRequestedOnce) {
  struct Case {
    Reply page;
    int requests;
  };
  for (const int parallel : {1, 6}) {
    for (const Case& c : std::vector<Case>{
             {Reply{.body = "<link href=\"/a.css\"><img src=\"/p.jpg\">", .dropAfter = 10}, 1},
             {Reply{.status = 404, .body = "<link href=\"/a.css\">"}, 2},
         }) {
      Site site;
      TempFolder save;
      site.server.on("/item.htm?id=8", c.page);
      RecordingForm form;
      runPageJob(prepare(form, site.server.url("/item.htm?id=8"), save),
                 JobSettings{.parallel = parallel});
      EXPECT_EQ(site.server.count("/item.htm?id=8"), c.requests)
          << c.page.status << " at -j " << parallel;
    }
  }
}

// A run killed while it wrote a picture left its temporary file; the next run over the item
// removes it from the folder it writes to, with or without a job folder.
TEST(PageJobFailures, ANextRunRemovesWhatAKilledRunLeft) {
  for (const bool sorted : {true, false}) {
    Site site;
    TempFolder save;
    Text folder = save.text();
    if (sorted) {
      for (const char* sub : {"\\9_柯岫淘图", "\\主图及属性图"}) {
        folder += sub;
        ASSERT_TRUE(createDirectory(folder));
      }
    }
    ASSERT_FALSE(killedWriter(folder).empty());
    site.server.on("/item.htm?id=9", Reply{.body = "<img src=\"" + site.origin() + "/p.jpg\">"});
    site.pictures({"/p.jpg"});
    RecordingForm form;
    prepare(form, site.server.url("/item.htm?id=9"), save);
    form.tick(Control::SmartSortingOption, sorted);
    runPageJob(form);
    const std::map<Text, std::string> tree = savedTree(save.path());
    for (const auto& [name, bytes] : tree) EXPECT_EQ(name.find(".taotu-"), Text::npos) << name;
    EXPECT_EQ(tree.count(sorted ? "9_柯岫淘图/主图及属性图/1.jpg" : "p.jpg"), 1u);
  }
}

// Pictures stored under their own names: control characters become "_", a name longer
// than the file system takes is shortened with its extension kept, and the log shows each
// address escaped on a line of its own.
TEST(PageJobFailures, OwnNamesAreNamesTheFileSystemTakes) {
  Site site;
  TempFolder save;
  const std::string o = site.origin();
  const std::string longStem(1100, 'n');
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"/ctl\x01\x07\x1b[31mRED\x1b[0m.jpg", "/ctl%01%07%1B[31mRED%1B[0m.jpg"},
      {"/two\nlines.jpg", "/two%0Alines.jpg"},
      {"/" + longStem + ".jpg", "/" + longStem + ".jpg"},
  };
  std::string page;
  for (const auto& [written, requested] : pictures) {
    page += "<img src=\"" + o + written + "\">";
    site.server.on(requested, Reply{.body = "picture"});
  }
  site.server.on("/item.htm?id=5", Reply{.body = page});
  RecordingForm form;
  prepare(form, site.server.url("/item.htm?id=5"), save);
  form.tick(Control::SmartSortingOption, false);
  runPageJob(form);

  EXPECT_EQ(savedTree(save.path()), (std::map<Text, std::string>{
                                        {"ctl___[31mRED_[0m.jpg", "picture"},
                                        {"two_lines.jpg", "picture"},
                                        {std::string(251, 'n') + ".jpg", "picture"},
                                    }));
  std::string log;
  for (const auto& [written, requested] : pictures) log += o + requested + "\r\n";
  EXPECT_EQ(form.text(Control::ImageUrlLog), log);
}

TEST(PageJobFailures, APictureThatDoesNotArriveWholeLeavesNoFile) {
  Site site;
  TempFolder save;
  const std::string o = site.origin();
  site.server.on("/item.htm?id=6",
                 Reply{.body = "<img src=\"" + o + "/f/ok.jpg\"><img src=\"" + o +
                               "/f/missing.jpg\"><img src=\"" + o + "/f/cut.jpg\"><img src=\"" + o +
                               "/f/ok2.jpg\"><script>g_config.dynamicScript(\"" + o +
                               "/f/desc.js\")</script>"});
  site.server.on("/f/desc.js",
                 Reply{.body = "<p><img src=\"" + o + "/f/good.jpg\"><img src=\"" + o +
                               "/f/gone.jpg\"><img src=\"" + o + "/f/good2.png\"></p>"});
  site.pictures({"/f/ok.jpg", "/f/ok2.jpg", "/f/good.jpg", "/f/good2.png"});
  site.server.on("/f/cut.jpg", Reply{.body = pictureBytes("/f/cut.jpg"), .dropAfter = 5});
  RecordingForm form;
  runPageJob(prepare(form, site.server.url("/item.htm?id=6"), save));

  // missing.jpg (404) and cut.jpg (cut off) are each offered 2.jpg and leave nothing, so
  // ok2.jpg still gets 2.jpg; gone.jpg keeps its web address in the local page.
  EXPECT_EQ(savedTree(save.path()),
            (std::map<Text, std::string>{
                {"6_柯岫淘图", "<folder>"},
                {"6_柯岫淘图/主图及属性图", "<folder>"},
                {"6_柯岫淘图/主图及属性图/1.jpg", pictureBytes("/f/ok.jpg")},
                {"6_柯岫淘图/主图及属性图/2.jpg", pictureBytes("/f/ok2.jpg")},
                {"6_柯岫淘图/宝贝描述", "<folder>"},
                {"6_柯岫淘图/宝贝描述/A0.jpg", pictureBytes("/f/good.jpg")},
                {"6_柯岫淘图/宝贝描述/A2.png", pictureBytes("/f/good2.png")},
                {"6_柯岫淘图/宝贝描述/详情.html", "<p><img src=\"A0.jpg\"><img src=\"" + o +
                                                      "/f/gone.jpg\"><img src=\"A2.png\"></p>"},
                {"6_柯岫淘图/其他图片", "<folder>"},
            }));
  Text log;
  for (const char* target : {"/f/ok.jpg", "/f/missing.jpg", "/f/cut.jpg", "/f/ok2.jpg",
                             "/f/good.jpg", "/f/gone.jpg", "/f/good2.png"})
    log += o + target + "\r\n";
  EXPECT_EQ(form.text(Control::ImageUrlLog), log);
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(4));
  EXPECT_EQ(site.server.count("/f/missing.jpg"), 1);
  EXPECT_EQ(site.server.count("/f/cut.jpg"), 1);
}

// Names from links and keys from the address never reach outside the save folder.
class HostileNames : public ::testing::Test {
 protected:
  HostileNames() {
    std::filesystem::create_directory(root.path() / "save");
    save = utf8ToText((root.path() / "save").string());
    const std::string o = site.origin();
    site.server.on("/hostile.htm",
                   Reply{.body = "<img src=\"" + o + "/img/x.jpg#/..\\..\\x.jpg\"><img src=\"" + o +
                                 "/img/y.jpg/..\"><img src=\"" + o + "/img/x.jpg#/a/\">"});
    site.pictures({"/img/x.jpg"});
  }
  void run(const std::string& itemUrl, bool smartSorting) {
    form.put(Control::ItemUrlBox, itemUrl);
    form.put(Control::SaveFolderBox, save);
    form.tick(Control::SmartSortingOption, smartSorting);
    runPageJob(form);
  }
  Site site;
  TempFolder root;
  Text save;
  RecordingForm form;
};

TEST_F(HostileNames, ALinksOwnNameIsOnePathElement) {
  run(site.server.url("/hostile.htm"), false);
  // "..\..\x.jpg" becomes one name; ".." is no name and its link is only logged; "a/" ends
  // in a slash and so names "a".
  EXPECT_EQ(savedTree(root.path()), (std::map<Text, std::string>{
                                        {"save", "<folder>"},
                                        {"save/.._.._x.jpg", pictureBytes("/img/x.jpg")},
                                        {"save/a", pictureBytes("/img/x.jpg")},
                                    }));
  const std::string o = site.origin();
  EXPECT_EQ(form.text(Control::ImageUrlLog), o + "/img/x.jpg#/..\\..\\x.jpg\r\n" + o +
                                                 "/img/y.jpg/..\r\n" + o + "/img/x.jpg#/a/\r\n");
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(2));
}

TEST_F(HostileNames, TheItemKeyIsOnePathElement) {
  struct Case {
    std::string fragment;
    Text folder;
  };
  for (const Case& c : {Case{"#id=..\\..\\", ".._..__柯岫淘图"},
                        Case{"#id=a/b&x=1", "a_b_柯岫淘图"}, Case{"#id=id=5", "_柯岫淘图"}}) {
    run(site.server.url("/hostile.htm") + c.fragment, true);
    const std::map<Text, std::string> tree = savedTree(root.path());
    EXPECT_EQ(tree.count("save/" + c.folder + "/主图及属性图/1.jpg"), 1u) << c.fragment;
    for (const auto& [name, bytes] : tree)
      EXPECT_TRUE(name == "save" || name.starts_with("save/" + c.folder)) << name;
    std::filesystem::remove_all(root.path() / "save");
    std::filesystem::create_directory(root.path() / "save");
  }
}

TEST(PageJobConcurrency, TwoJobsAtOnceBothFinish) {
  Site site;
  TempFolder save;
  site.serveItem({"/item.htm?id=1", "/item.htm?id=2"});
  RecordingForm one, two;
  prepare(one, site.server.url("/item.htm?id=1"), save);
  prepare(two, site.server.url("/item.htm?id=2"), save);
  std::thread first([&] { pageJob(one); });
  std::thread second([&] { pageJob(two); });
  first.join();
  second.join();

  const std::map<Text, std::string> tree = savedTree(save.path());
  for (const Text key : {"1", "2"}) {
    const Text main = key + "_柯岫淘图/主图及属性图/";
    EXPECT_EQ(tree.at(main + "1.jpg"), pictureBytes("/img/main1.jpg"));
    EXPECT_EQ(tree.at(main + "5.jpg"), pictureBytes("/img/sku.jpg"));
    EXPECT_EQ(tree.count(key + "_柯岫淘图/宝贝描述/详情.html"), 1u);
    EXPECT_EQ(tree.at(key + "_柯岫淘图/其他图片/1.png"), pictureBytes("/c/two2.png"));
  }
  for (RecordingForm* form : {&one, &two}) {
    EXPECT_EQ(form->caption(), "立即下载");
    EXPECT_FALSE(form->disabled());
    EXPECT_EQ(form->position(), 0);
  }
}

}  // namespace
}  // namespace taotu::test
