// Whole page jobs over the item fixture: the saved tree, "详情.html", the log, the boxes, the
// status texts and the progress, on a first run, a second run and with each option cleared.
#include <gtest/gtest.h>

#include "tests/engine/job_harness.h"

namespace taotu::test {
namespace {

// The expected folder names begin with the id in this target's query, as itemFolder shows, so
// changing one means changing the other.
const std::string itemTarget = "/item.htm?id=5201314";
const Text itemFolder = "5201314_柯岫淘图";

// The item fixture: main pictures, the first description marker and two style sheets at page
// links 3 and 7.
class ItemPage : public ::testing::Test {
 protected:
  // Google Test builds a fresh fixture for every test, so each test gets its own server with the
  // item fixture registered and its own empty save folder.
  ItemPage() { site.serveItem({itemTarget}); }

  std::string itemUrl() const { return site.server.url(itemTarget); }
  std::string o() const { return site.origin(); }

  // Each target becomes one log line: the origin, the target, then CRLF. For example {"/a.jpg"}
  // gives o() + "/a.jpg\r\n", and an empty list gives empty text.
  Text logOf(const std::vector<std::string>& targets) const {
    Text log;
    for (const std::string& target : targets) log += o() + target + "\r\n";
    return log;
  }

  // The image-URL log of one whole run: every accepted link of every stage, in order.
  Text fullLog() const {
    // 24 links in order: 5 from the item stage (main1 twice), 12 from the description
    // (a.jpg_310x310.jpg twice), then 4 from the first sheet and 3 from the second. A link is
    // logged each time it is met, even when nothing is fetched for it.
    return logOf({"/img/main1.jpg", "/img/main2.jpg", "/img/attr1.jpg",
                  "/img/main1.jpg", "/img/sku.jpg",   "/d/a.jpg_310x310.jpg",
                  "/d/b.gif",       "/d/c.png",       "/d/a.jpg_310x310.jpg",
                  "/d/bg.jpg",      "/d/p1.jpg",      "/d/p2.jpg",
                  "/d/p3.jpg",      "/d/p4.jpg",      "/d/p5.jpg",
                  "/d/p6.jpg",      "/d/p7.jpg",      "/c/bg1.jpg",
                  "/c/icon.png",    "/c/q.png",       "/c/bg1.jpg_40x40.jpg",
                  "/c/two1.jpg",    "/c/two2.png",    "/c/two3.png"});
  }

  // Sheet addresses appear in page order, each followed by an empty line (CRLF CRLF), and the
  // second keeps its "?t=2" query.
  Text sheetBox() const { return o() + "/css/one.css\r\n\r\n" + o() + "/css/two.css?t=2\r\n\r\n"; }

  // Keys are paths relative to the save folder, and "<folder>" marks a directory. Main pictures
  // are numbered in link order, so the repeated main1 is saved again as 4.jpg. Description names
  // run A0 to A9 and then B0, B1 for the 12 description links. The other folder restarts its
  // numbers for the second sheet. two1.jpg maps to 1.jpg and two3.png to 2.png, which already
  // exist, so only two2.png is added, as 1.png.
  std::map<Text, std::string> firstRunTree() const {
    const Text main = itemFolder + "/主图及属性图";
    const Text desc = itemFolder + "/宝贝描述";
    const Text other = itemFolder + "/其他图片";
    return {
        {itemFolder, "<folder>"},
        {main, "<folder>"},
        {main + "/1.jpg", pictureBytes("/img/main1.jpg")},
        {main + "/2.jpg", pictureBytes("/img/main2.jpg")},
        {main + "/3.jpg", pictureBytes("/img/attr1.jpg")},
        {main + "/4.jpg", pictureBytes("/img/main1.jpg")},
        {main + "/5.jpg", pictureBytes("/img/sku.jpg")},
        {desc, "<folder>"},
        {desc + "/A0.jpg", pictureBytes("/d/a.jpg_310x310.jpg")},
        {desc + "/A1.gif", pictureBytes("/d/b.gif")},
        {desc + "/A2.png", pictureBytes("/d/c.png")},
        {desc + "/A3.jpg", pictureBytes("/d/a.jpg_310x310.jpg")},
        {desc + "/A4.jpg", pictureBytes("/d/bg.jpg")},
        {desc + "/A5.jpg", pictureBytes("/d/p1.jpg")},
        {desc + "/A6.jpg", pictureBytes("/d/p2.jpg")},
        {desc + "/A7.jpg", pictureBytes("/d/p3.jpg")},
        {desc + "/A8.jpg", pictureBytes("/d/p4.jpg")},
        {desc + "/A9.jpg", pictureBytes("/d/p5.jpg")},
        {desc + "/B0.jpg", pictureBytes("/d/p6.jpg")},
        {desc + "/B1.jpg", pictureBytes("/d/p7.jpg")},
        {desc + "/详情.html", site.page("desc1_saved.html")},
        {other, "<folder>"},
        {other + "/1.jpg", pictureBytes("/c/bg1.jpg")},
        {other + "/2.png", pictureBytes("/c/icon.png")},
        {other + "/3.png", pictureBytes("/c/q.png")},
        {other + "/4.jpg", pictureBytes("/c/bg1.jpg_40x40.jpg")},
        {other + "/1.png", pictureBytes("/c/two2.png")},
    };
  }

  // site serves the fixture and counts requests; save is the root the job writes into.
  Site site;
  TempFolder save;
};

TEST_F(ItemPage, FirstRunStoresEveryPictureOfTheItem) {
  RecordingForm form;
  runPageJob(prepare(form, itemUrl(), save));

  EXPECT_EQ(savedTree(save.path()), firstRunTree());
  EXPECT_EQ(form.text(Control::ImageUrlLog), fullLog());
  EXPECT_EQ(form.text(Control::StyleSheetBox), sheetBox());
  EXPECT_EQ(form.text(Control::DescriptionBox), site.page("desc1_saved.html"));
  // The argument matches the number of pictures fetched: 5 main, 12 description and 5 sheet
  // pictures make 22. The second run expects 0 and the sheet-only run expects 5.
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(22));
  // The trailing 0 resets the bar after 100. Steps 10, 20 and 30 come only when page images are
  // on, since the run without them writes 1, 40, 43, 50, 100, 0.
  EXPECT_EQ(form.positionsWritten(), (std::vector<int>{1, 10, 20, 30, 40, 43, 50, 100, 0}));
  EXPECT_EQ(form.textsWritten("setCaption", Control::DownloadButton),
            (std::vector<Text>{"正在下载中……", "立即下载"}));
  EXPECT_FALSE(form.disabled());

  // The description box is the working buffer of the clean-up, step by step.
  const std::string document = site.page("desc1.js");
  const std::string noVar = document.substr(std::string("var desc='").size());
  // Drops the last three characters left after the prefix and ends the text with a newline.
  const std::string noEnd = noVar.substr(0, noVar.size() - 3) + "\n";
  std::string noBackslash = noEnd;
  // Each pass finds the first remaining "</p>" followed by a backslash and erases the backslash at
  // at + 4. Every erase removes one match, so the loop ends.
  for (size_t at; (at = noBackslash.find("</p>\\")) != std::string::npos;)
    noBackslash.erase(at + 4, 1);
  EXPECT_EQ(
      form.textsWritten("setText", Control::DescriptionBox),
      (std::vector<Text>{document, noVar, noEnd, noBackslash, site.page("desc1_saved.html")}));

  // Pages and sheets are fetched as the stages need them; a picture whose name already
  // exists (two1.jpg as 1.jpg, two3.png as 2.png) is not fetched at all.
  EXPECT_EQ(site.server.count(itemTarget), 2);
  EXPECT_EQ(site.server.count("/c/two1.jpg"), 0);
  EXPECT_EQ(site.server.count("/c/two3.png"), 0);
  // With smart sorting each link gets its own numbered file, so the repeated main1 link is fetched
  // again.
  EXPECT_EQ(site.server.count("/img/main1.jpg"), 2);
  // Neither target may be requested at all.
  EXPECT_EQ(site.server.count("/img/logo.png") + site.server.count("/img/anim.gif"), 0);
}

TEST_F(ItemPage, ControlsAreReadWhenNeededNotCopiedAtTheStart) {
  RecordingForm form;
  runPageJob(prepare(form, itemUrl(), save));

  std::map<Control, int> reads;
  std::map<Control, int> ticks;
  // Every recorded call carries its operation name and control. Controls never read stay out of
  // both maps, so the map equality also proves that no other control is read or checked.
  for (const FormCall& call : form.calls()) {
    if (call.operation == "readText") ++reads[call.control];
    if (call.operation == "isTicked") ++ticks[call.control];
  }
  // The item-URL box: the job folder, the first and the second fetch. The save-folder box:
  // the item-page stage, the description source and each of the 11 page links.
  EXPECT_EQ(reads, (std::map<Control, int>{{Control::ItemUrlBox, 3},
                                           {Control::SaveFolderBox, 13},
                                           {Control::DescriptionBox, 4}}));
  // Smart sorting: once for the job folder and once for each of the 24 accepted links.
  EXPECT_EQ(ticks, (std::map<Control, int>{{Control::SmartSortingOption, 25},
                                           {Control::PageImagesOption, 1}}));
}

TEST_F(ItemPage, SecondRunFetchesNoPictureAndWritesTheDescriptionBackUnchanged) {
  RecordingForm first;
  runPageJob(prepare(first, itemUrl(), save));
  // The server's total counts requests from both runs, so the first run's total marks where the
  // second run's requests start.
  const int before = site.server.total();

  RecordingForm second;
  runPageJob(prepare(second, itemUrl(), save));

  // Only targets requested after the first run are kept: the pages and sheets come back, but no
  // picture does.
  const std::vector<std::string> all = site.targets();
  EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()),
            (std::vector<std::string>{itemTarget, "/desc/1.js", itemTarget, "/css/one.css",
                                      "/css/two.css?t=2"}));
  EXPECT_EQ(savedTree(save.path()), firstRunTree());
  // The log still lists all 24 links, because links whose files already exist are still logged.
  EXPECT_EQ(second.text(Control::ImageUrlLog), fullLog());
  EXPECT_EQ(second.text(Control::DescriptionBox), site.page("desc1_saved.html"));
  EXPECT_EQ(second.textsWritten("setText", Control::StatusLabel), statusTexts(0));
  EXPECT_EQ(second.positionsWritten(), (std::vector<int>{1, 10, 20, 30, 40, 43, 50, 100, 0}));
}

TEST_F(ItemPage, WithoutPageImagesOnlyStyleSheetPicturesAreFetched) {
  RecordingForm form;
  // The option is cleared before the job starts; the job reads it once, as the read-count test
  // shows.
  form.tick(Control::PageImagesOption, false);
  runPageJob(prepare(form, itemUrl(), save));

  const Text other = itemFolder + "/其他图片";
  EXPECT_EQ(savedTree(save.path()), (std::map<Text, std::string>{
                                        {itemFolder, "<folder>"},
                                        {other, "<folder>"},
                                        {other + "/1.jpg", pictureBytes("/c/bg1.jpg")},
                                        {other + "/2.png", pictureBytes("/c/icon.png")},
                                        {other + "/3.png", pictureBytes("/c/q.png")},
                                        {other + "/4.jpg", pictureBytes("/c/bg1.jpg_40x40.jpg")},
                                        {other + "/1.png", pictureBytes("/c/two2.png")},
                                    }));
  // Without page images the item page is fetched only once and the description script is never
  // requested; the sheets are fetched in page order, each followed by its pictures.
  EXPECT_EQ(site.targets(), (std::vector<std::string>{
                                itemTarget, "/css/one.css", "/c/bg1.jpg", "/c/icon.png", "/c/q.png",
                                "/c/bg1.jpg_40x40.jpg", "/css/two.css?t=2", "/c/two2.png"}));
  // two1.jpg and two3.png are logged even though their names already exist and they are not
  // fetched.
  EXPECT_EQ(form.text(Control::ImageUrlLog),
            logOf({"/c/bg1.jpg", "/c/icon.png", "/c/q.png", "/c/bg1.jpg_40x40.jpg", "/c/two1.jpg",
                   "/c/two2.png", "/c/two3.png"}));
  EXPECT_EQ(form.text(Control::StyleSheetBox), sheetBox());
  // With page images off the description box is never written, so it stays empty.
  EXPECT_EQ(form.text(Control::DescriptionBox), "");
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(5));
  // Stages 10, 20 and 30 are skipped, while the sheet stage's 40, 43 and 50 remain.
  EXPECT_EQ(form.positionsWritten(), (std::vector<int>{1, 40, 43, 50, 100, 0}));
}

TEST_F(ItemPage, WithoutSmartSortingLinksKeepTheirOwnNamesAndDuplicatesAreSkipped) {
  RecordingForm form;
  form.tick(Control::SmartSortingOption, false);
  runPageJob(prepare(form, itemUrl(), save));

  // Without smart sorting there is no item folder or subfolder: every picture lands in the save
  // folder under the last segment of its link, and a repeated link keeps the file already written.
  EXPECT_EQ(savedTree(save.path()), (std::map<Text, std::string>{
                                        {"main1.jpg", pictureBytes("/img/main1.jpg")},
                                        {"main2.jpg", pictureBytes("/img/main2.jpg")},
                                        {"attr1.jpg", pictureBytes("/img/attr1.jpg")},
                                        {"sku.jpg", pictureBytes("/img/sku.jpg")},
                                        {"a.jpg_310x310.jpg", pictureBytes("/d/a.jpg_310x310.jpg")},
                                        {"b.gif", pictureBytes("/d/b.gif")},
                                        {"c.png", pictureBytes("/d/c.png")},
                                        {"bg.jpg", pictureBytes("/d/bg.jpg")},
                                        {"p1.jpg", pictureBytes("/d/p1.jpg")},
                                        {"p2.jpg", pictureBytes("/d/p2.jpg")},
                                        {"p3.jpg", pictureBytes("/d/p3.jpg")},
                                        {"p4.jpg", pictureBytes("/d/p4.jpg")},
                                        {"p5.jpg", pictureBytes("/d/p5.jpg")},
                                        {"p6.jpg", pictureBytes("/d/p6.jpg")},
                                        {"p7.jpg", pictureBytes("/d/p7.jpg")},
                                        {"bg1.jpg", pictureBytes("/c/bg1.jpg")},
                                        {"icon.png", pictureBytes("/c/icon.png")},
                                        {"q.png", pictureBytes("/c/q.png")},
                                        {"bg1.jpg_40x40.jpg", pictureBytes("/c/bg1.jpg_40x40.jpg")},
                                        {"two1.jpg", pictureBytes("/c/two1.jpg")},
                                        {"two2.png", pictureBytes("/c/two2.png")},
                                        {"two3.png", pictureBytes("/c/two3.png")},
                                    }));
  // Because the name already exists, the second link to each of these pictures is not fetched.
  EXPECT_EQ(site.server.count("/img/main1.jpg"), 1);
  EXPECT_EQ(site.server.count("/d/a.jpg_310x310.jpg"), 1);
  EXPECT_EQ(form.text(Control::ImageUrlLog), fullLog());
  // No local copy: the box keeps the cleaned document.
  std::string cleaned = site.page("desc1.js").substr(std::string("var desc='").size());
  cleaned = cleaned.substr(0, cleaned.size() - 3) + "\n";
  for (size_t at; (at = cleaned.find("</p>\\")) != std::string::npos;) cleaned.erase(at + 4, 1);
  EXPECT_EQ(form.text(Control::DescriptionBox), cleaned);
  // 22 pictures are fetched here too: 4 main, 11 description and all 7 sheet pictures.
  EXPECT_EQ(form.textsWritten("setText", Control::StatusLabel), statusTexts(22));
}

}  // namespace
}  // namespace taotu::test
