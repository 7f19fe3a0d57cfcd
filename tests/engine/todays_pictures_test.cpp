// Whole jobs over item pages as sellers' browsers show them today: a Tmall page among the
// shop's modules, a Taobao page saved with its description drawn and its description
// address dead, a 1688 page with the site's icons in its script data and styles, and one
// picture under four hosts and both path forms. The item folder holds the item's pictures
// alone, each once, the first main picture as 1.*; the description's go to "宝贝描述"; none
// of the rest is asked for; a second run asks for no picture.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/refusal.h"
#include "form/form_jobs.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// Two servers, for addresses on other hosts: a fixture's "{{HOST2}}" is the second's host,
// "{{LOCAL}}" and "{{LOCAL2}}" each server by the name localhost.
struct Sites {
  Site one, two;

  std::string text(const std::string& name) const {
    std::string text = withServer(fixture("todays/" + name), one.origin());
    const auto port = [](const Site& site) {
      const std::string origin = site.origin();
      return origin.substr(origin.rfind(':') + 1);
    };
    const std::string host2 = two.origin().substr(two.origin().find("://") + 3);
    for (const auto& [placeholder, value] :
         {std::pair<std::string, std::string>{"{{HOST2}}", host2},
          {"{{LOCAL}}", "localhost:" + port(one)},
          {"{{LOCAL2}}", "localhost:" + port(two)}})
      for (size_t at = text.find(placeholder); at != std::string::npos;
           at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
  }
  // Every request either server had, in order of the servers.
  std::vector<std::string> requests() const {
    std::vector<std::string> all = one.targets();
    for (const std::string& target : two.targets()) all.push_back("2:" + target);
    return all;
  }
};

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One page's shape: what it names, what the job should store, and what it never asks for.
struct Shape {
  std::string page;  // fixture and its target
  std::string pageTarget;
  std::vector<std::pair<std::string, std::string>> documents;  // target, fixture ("" is dead)
  Text itemId;
  std::vector<std::string> item;       // the item's pictures as 1.* …, by target
  std::vector<std::string> described;  // the description's own pictures as A0 …
  std::vector<std::string> notAsked;   // served, never to be asked for
  std::string detail;                  // the expected "详情.html" fixture
};

void PrintTo(const Shape& shape, std::ostream* out) {
  *out << shape.page;
}

const std::string tm = "2206570330851", tb = "134583372", cib = "935747093-0-cib";

std::vector<Shape> shapes() {
  return {
      {"tmall2020_shop.html",
       "/item.htm?id=610000000001",
       {{"/desc/2020/610000000001.js", "tmall2020_shop_desc.js"}},
       "610000000001",
       {"/bao/uploaded/i1/" + tm + "/O1CN01main1_!!0-item_pic.jpg",
        "/imgextra/i2/" + tm + "/O1CN01main2_!!" + tm + ".jpg",
        "/imgextra/i3/" + tm + "/O1CN01main3_!!" + tm + ".jpg",
        "/imgextra/i4/" + tm + "/O1CN01camel_!!" + tm + ".jpg",
        "/imgextra/i1/" + tm + "/O1CN01black_!!" + tm + ".jpg",
        "/imgextra/i4/" + tm + "/O1CN01video_!!" + tm + ".jpg"},
       {"/imgextra/i1/" + tm + "/O1CN01d1_!!" + tm + ".jpg",
        "/imgextra/i2/" + tm + "/O1CN01d2_!!" + tm + ".jpg"},
       {"/imgextra/i1/" + tm + "/O1CN01arrowL_!!" + tm + ".png",
        "/imgextra/i1/" + tm + "/O1CN01arrowR_!!" + tm + ".png",
        "/imgextra/i3/" + tm + "/O1CN01sign_!!" + tm + ".jpg",
        "/imgextra/i2/" + tm + "/O1CN01fav_!!" + tm + ".png",
        "/imgextra/i4/" + tm + "/O1CN01banner1_!!" + tm + ".jpg",
        "/imgextra/i4/" + tm + "/O1CN01banner2_!!" + tm + ".jpg",
        "/bao/uploaded/i2/" + tm + "/O1CN01hot_!!0-item_pic.jpg",
        "/bao/uploaded/i1/" + tm + "/O1CN01other_!!0-item_pic.jpg", "/tfs/TB1tmall-logo-120-40.png",
        "/imgextra/i1/O1CN01badge_!!6000000001234-2-tps-70-70.png",
        "/imgextra/i1/" + tm + "/O1CN01logo_!!" + tm + ".png",
        "/bao/uploaded/i2/O1CN01main2_!!" + tm + ".jpg", "/dsc/2020/610000000001.js"},
       "tmall2020_shop_saved.html"},
      {"taobao2020_drawn.html",
       "/item.htm?id=620000000001",
       {{"/desc/2020/620000000001", ""}},
       "620000000001",
       {"/bao/uploaded/i2/" + tb + "/TB2main1_!!" + tb + ".jpg",
        "/bao/uploaded/i3/" + tb + "/TB2main2_!!" + tb + ".jpg",
        "/imgextra/i4/" + tb + "/TB2grey_!!" + tb + ".jpg"},
       {"/imgextra/i1/" + tb + "/TB2desc1_!!" + tb + ".jpg",
        "/imgextra/i2/" + tb + "/TB2desc2_!!" + tb + ".jpg"},
       {"/tps/i1/TB1nav.png", "/imgextra/i1/" + tb + "/TB2sign_!!" + tb + ".jpg",
        "/imgextra/i1/TB1boGUAVzqK1RjSZFvXXcB7VXa-58-60.png", "/tps/spaceball.gif",
        "/imgextra/i2/" + tb + "/TB2main1_!!" + tb + ".jpg",
        "/imgextra/i3/" + tb + "/TB2main2_!!" + tb + ".jpg", "/dsc/2020/620000000001",
        "/imgextra/i2/" + tb + "/TB2related_!!" + tb + ".jpg"},
       "taobao2020_drawn_saved.html"},
      {"1688_2024.html",
       "/offer/790000000001.html",
       {{"/tfscom/TB1desc2024", "1688_2024_desc.js"}},
       "790000000001",
       {"/img/ibank/O1CN01one_!!" + cib + ".jpg", "/img/ibank/O1CN01two_!!" + cib + ".jpg",
        "/img/ibank/O1CN01three_!!" + cib + ".jpg", "/img/ibank/O1CN01red_!!" + cib + ".jpg",
        "/img/ibank/O1CN01blue_!!" + cib + ".jpg", "/img/ibank/O1CN01cover_!!" + cib + ".jpg"},
       {"/img/ibank/O1CN01d1_!!" + cib + ".jpg", "/img/ibank/O1CN01d2_!!" + cib + ".jpg"},
       {"/imgextra/i2/O1CN01brand_!!6000000004321-2-tps-120-40.png",
        "/imgextra/i3/O1CN01svcbg_!!6000000004322-2-tps-16-16.png",
        "/imgextra/i1/O1CN01home_!!6000000001111-2-tps-88-88.png",
        "/imgextra/i4/O1CN01logo_!!6000000005555-2-tps-200-200.png",
        "/imgextra/i4/O1CN01biglogo_!!2208857268871.png",
        "/imgextra/i3/O1CN01bg_!!2208857268871.jpg",
        "/imgextra/i1/O1CN01svc_!!6000000002222-2-tps-48-48.png",
        "/img/ibank/O1CN01rec_!!" + cib + ".jpg"},
       "1688_2024_saved.html"},
  };
}

// The tree of the item: its pictures, the description's and "详情.html" (no page names a
// style sheet).
std::map<Text, std::string> treeOf(const Shape& shape, const std::string& detail) {
  const Text folder = shape.itemId + "_柯岫淘图";
  std::map<Text, std::string> tree{{folder, "<folder>"},
                                   {folder + "/主图及属性图", "<folder>"},
                                   {folder + "/宝贝描述", "<folder>"},
                                   {folder + "/宝贝描述/详情.html", detail}};
  for (size_t k = 0; k < shape.item.size(); ++k)
    tree[folder + "/主图及属性图/" + std::to_string(k + 1) + ".jpg"] = pictureBytes(shape.item[k]);
  for (size_t j = 0; j < shape.described.size(); ++j)
    tree[folder + "/宝贝描述/" + letterDigit(j) + ".jpg"] = pictureBytes(shape.described[j]);
  return tree;
}

std::map<std::string, int> counted(const std::vector<std::string>& requests) {
  std::map<std::string, int> counts;
  for (const std::string& target : requests) ++counts[target];
  return counts;
}

class EachShape : public ::testing::TestWithParam<Shape> {};

TEST_P(EachShape, TheItemsPicturesAloneOnceEachAndTheDescriptionsApart) {
  const Shape& shape = GetParam();
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    Sites sites;
    Site& site = sites.one;
    site.server.on(shape.pageTarget, Reply{.body = sites.text(shape.page)});
    for (const auto& [target, document] : shape.documents)
      site.server.on(target, document.empty() ? Reply{.status = 404, .body = "gone"}
                                              : Reply{.body = sites.text(document)});
    for (const auto* targets : {&shape.item, &shape.described, &shape.notAsked})
      site.pictures(*targets);
    TempFolder save;

    const JobRun first =
        runTodays(site, save, site.origin() + shape.pageTarget, {.parallel = parallel});
    const std::string detail = sites.text(shape.detail);
    EXPECT_EQ(first.tree, treeOf(shape, detail));
    std::map<std::string, int> once{{shape.pageTarget, 1}};
    for (const auto& document : shape.documents) once[document.first] = 1;
    for (const auto* targets : {&shape.item, &shape.described})
      for (const std::string& target : *targets) once[target] = 1;
    EXPECT_EQ(counted(first.requests), once);
    EXPECT_TRUE(first.stops.empty());
    const std::filesystem::path descFolder =
        save.path() / textToUtf8(shape.itemId + "_柯岫淘图/宝贝描述");
    int local = 0;
    EXPECT_EQ(missingLocalReferences(detail, descFolder, &local), std::vector<Text>{});
    EXPECT_GE(local, static_cast<int>(shape.described.size()));

    const JobRun second =
        runTodays(site, save, site.origin() + shape.pageTarget, {.parallel = parallel});
    EXPECT_EQ(second.tree, first.tree);
    std::map<std::string, int> documents{{shape.pageTarget, 1}};
    for (const auto& document : shape.documents) documents[document.first] = 1;
    EXPECT_EQ(counted(second.requests), documents);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EachShape, ::testing::ValuesIn(shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return info.param.page.substr(0, info.param.page.find('.'));
                         });

// The saved page of the Taobao shape read from a file: the same tree from the drawn
// description, its lazy pictures resolved and their placeholders gone.
TEST(TodaysPictures, ASavedPageWithItsDescriptionDrawnGivesTheSameTree) {
  const Shape shape = shapes()[1];
  Sites sites;
  Site& site = sites.one;
  for (const auto* targets : {&shape.item, &shape.described, &shape.notAsked})
    site.pictures(*targets);
  TempFolder save, files;
  const std::string address = site.origin() + shape.pageTarget;
  writeFile(files.path() / "item.html", "<!-- saved from url=(" + std::to_string(address.size()) +
                                            ")" + address + " -->\n" + sites.text(shape.page));
  const JobRun run = runTodays(site, save, files.text() + "/item.html");
  const std::string detail = sites.text(shape.detail);
  EXPECT_EQ(run.tree, treeOf(shape, detail));
  EXPECT_EQ(run.descriptionBox, detail);
  EXPECT_EQ(detail.find("spaceball"), std::string::npos);
}

// When the description document arrives, it is the description: the drawn copy adds nothing.
TEST(TodaysPictures, ADescriptionDocumentThatArrivesWinsOverTheDrawnCopy) {
  const Shape shape = shapes()[1];
  Sites sites;
  Site& site = sites.one;
  const std::string own = "/imgextra/i4/134583372/TB2docpic_!!134583372.jpg";
  site.server.on(shape.pageTarget, Reply{.body = sites.text(shape.page)});
  site.server.on("/desc/2020/620000000001",
                 Reply{.body = "var desc='<p><img src=\"" + site.origin() + own + "\"></p>';"});
  for (const auto* targets : {&shape.item, &shape.described}) site.pictures(*targets);
  site.pictures({own});
  TempFolder save;
  const JobRun run = runTodays(site, save, site.origin() + shape.pageTarget);
  const Text desc = shape.itemId + "_柯岫淘图/宝贝描述";
  std::map<Text, std::string> described;
  for (const auto& [name, bytes] : run.tree)
    if (name.starts_with(desc + "/")) described[name] = bytes;
  EXPECT_EQ(described, (std::map<Text, std::string>{{desc + "/A0.jpg", pictureBytes(own)},
                                                    {desc + "/详情.html", run.descriptionBox}}));
  EXPECT_NE(run.descriptionBox.find("<img src=\"A0.jpg\">"), std::string::npos);
  for (const std::string& target : shape.described)
    EXPECT_EQ(std::count(run.requests.begin(), run.requests.end(), target), 0) << target;
}

// The first address of a picture is fetched and nothing else; when it fails, the next one.
TEST(TodaysPictures, OnePictureUnderFourHostsAndBothPathFormsIsFetchedOnce) {
  const std::string same = "/bao/uploaded/i1/TB2same_!!134583372.jpg",
                    next = "/bao/uploaded/i2/134583372/TB2next_!!134583372.jpg",
                    own = "/imgextra/i1/134583372/TB2own_!!134583372.jpg";
  const std::string otherForms[] = {"/imgextra/i3/134583372/TB2same_!!134583372.jpg",
                                    "/bao/uploaded/i4/134583372/TB2same_!!134583372.jpg",
                                    "/imgextra/i1/134583372/TB2same_!!134583372.jpg",
                                    "/imgextra/i4/134583372/TB2same_!!134583372.jpg"};
  for (const bool firstFails : {false, true}) {
    SCOPED_TRACE(firstFails ? "the first address fails" : "the first address serves");
    Sites sites;
    sites.one.server.on("/item.htm?id=630000000001", Reply{.body = sites.text("hosts.html")});
    sites.one.server.on("/desc/hosts/630000000001", Reply{.body = sites.text("hosts_desc.js")});
    sites.one.pictures({next, own});
    for (Site* site : {&sites.one, &sites.two})
      for (const std::string& target : otherForms) site->pictures({target});
    if (firstFails) {
      sites.one.server.on(same, Reply{.status = 404, .body = "gone"});
    } else {
      sites.one.pictures({same});
    }
    TempFolder save;
    const JobRun run = runTodays(sites.one, save, sites.one.origin() + "/item.htm?id=630000000001");
    // After the first address, the next one named: on the second server.
    const std::string stored = firstFails ? otherForms[0] : same;
    const Text folder = "630000000001_柯岫淘图";
    const std::map<Text, std::string> pictures{
        {folder + "/主图及属性图/1.jpg", pictureBytes(stored)},
        {folder + "/主图及属性图/2.jpg", pictureBytes(next)},
        {folder + "/宝贝描述/A0.jpg", pictureBytes(own)}};
    for (const auto& [name, bytes] : pictures) EXPECT_EQ(run.tree.at(name), bytes) << name;
    std::vector<std::string> asked{"/item.htm?id=630000000001", same, next,
                                   "/desc/hosts/630000000001", own};
    if (firstFails) asked.insert(asked.begin() + 2, "2:" + otherForms[0]);
    std::vector<std::string> got = sites.requests();
    std::sort(got.begin(), got.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(got, asked);
    // Every address of a stored picture in the description points at its one file.
    const std::string detail = run.tree.at(folder + "/宝贝描述/详情.html");
    for (const std::string reference :
         {"src=\"../主图及属性图/1.jpg\"", "src=\"../主图及属性图/2.jpg\"", "src=\"A0.jpg\""})
      EXPECT_NE(detail.find(reference), std::string::npos) << reference;
  }
}

// Nothing of the item on the page: the log and the status label say so and what to do, the
// settings hear it, and no message box is shown.
TEST(TodaysPictures, APageWithoutTheItemsPicturesSaysSoWithoutABox) {
  Site site;
  site.server.on(
      "/item.htm?id=640000000001",
      Reply{.body = "<html><body><img src=\"" + site.origin() +
                    "/tps/i1/TB1logo.png\"><div class=\"J_TModule\" "
                    "data-widgetid=\"1\"><img src=\"" +
                    site.origin() + "/imgextra/i1/1/TB2sign_!!1.jpg\"></div></body></html>"});
  TempFolder save;
  const JobRun run = runTodays(site, save, site.origin() + "/item.htm?id=640000000001");
  EXPECT_EQ(
      run.stops,
      (std::vector<std::pair<JobStop, Text>>{{JobStop::NoItemPictures, noItemPicturesMessage()}}));
  EXPECT_EQ(run.statusLabel, noItemPicturesMessage());
  EXPECT_TRUE(
      run.log.ends_with(summaryLine("其他图片", 0, 0, 0, 0) + noItemPicturesMessage() + "\r\n"));
  EXPECT_EQ(site.targets(), std::vector<std::string>{"/item.htm?id=640000000001"});

  // Through the dispatch: heard, and no box; with the page's pictures cleared, not said.
  RecordingForm form;
  form.tick(Control::PageImagesOption, true);
  form.tick(Control::TodaysPagesOption, true);
  prepare(form, site.origin() + "/item.htm?id=640000000001", save);
  std::vector<Text> boxes;
  std::vector<JobStop> heard;
  const Platform platform{.showMessageBox = [&boxes](const Text& m) { boxes.push_back(m); },
                          .startWorker = [](std::function<void()> job) { job(); }};
  dispatchDownload(form, platform, {},
                   {.stopped = [&heard](JobStop stop, const Text&) { heard.push_back(stop); }});
  EXPECT_EQ(heard, std::vector<JobStop>{JobStop::NoItemPictures});
  EXPECT_TRUE(boxes.empty());

  const JobRun withoutPictures =
      runTodays(site, save, site.origin() + "/item.htm?id=640000000001", {.pageImages = false});
  EXPECT_TRUE(withoutPictures.stops.empty());
}

}  // namespace
}  // namespace taotu::test
