// Page jobs that fetch on several connections give what the one-at-a-time job gives: the same
// tree and "详情.html", and the same calls on the window in the same order (log, status texts,
// progress, boxes, reads). Only the requests may differ: an address asked for twice may be
// fetched once, and where a failed picture shifts the names after it onto one that exists, a
// picture fetched ahead may go unused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "form/form_jobs.h"
#include "services/http_fetch.h"
#include "tests/engine/job_harness.h"

namespace taotu::test {
namespace {

// What one run shows: the saved tree, every call on the form, and the requests it made.
struct Outcome {
  // Keys are relative paths, and "<folder>" marks a directory, as savedTree writes them.
  std::map<Text, std::string> tree;
  // Every form call, rendered as text in the order it was made.
  std::vector<std::string> calls;
  // The server targets requested during this run only, in request order.
  std::vector<std::string> requests;
};

struct JobCase {
  std::string name;
  // Serves the case's pages and pictures; gives the item page's address.
  std::function<std::string(Site&)> serve;
  bool pageImages = true;
  bool smartSorting = true;
  // Later runs reuse the first run's save folder, so they start with what it wrote.
  int runs = 1;  // a second run goes into the same folder
  // Entries the save folder holds before the first run.
  std::function<void(const std::filesystem::path&)> before = [](const std::filesystem::path&) {};
  // Transfer counts compared against the one-transfer baseline.
  std::vector<int> parallels = {6};
  // Targets a run with several transfers may fetch beyond the one-at-a-time job's.
  std::set<std::string> mayFetchForNothing = {};
  // Captured from the global limits when the case is built; SameResults installs it for the test
  // and restores the previous limits afterwards.
  FetchLimits limits = fetchLimits();
};

// Google Test prints the parameter through this, so a failing case shows its name instead of raw
// bytes.
void PrintTo(const JobCase& c, std::ostream* out) {
  *out << c.name;
}

// One save folder serves every run of a case, and before() fills it first. The Site is shared with
// the baseline, so requests are sliced from the running total.
std::vector<Outcome> runCase(const JobCase& c, Site& site, const std::string& itemUrl,
                             int parallel) {
  TempFolder save;
  c.before(save.path());
  std::vector<Outcome> outcomes;
  for (int run = 0; run < c.runs; ++run) {
    RecordingForm form;
    form.tick(Control::PageImagesOption, c.pageImages);
    form.tick(Control::SmartSortingOption, c.smartSorting);
    const int before = site.server.total();
    runPageJob(prepare(form, itemUrl, save), JobSettings{parallel});
    const std::vector<std::string> all = site.targets();
    // The baseline and this run use different temporary folders, so rendered also receives the
    // save folder's text along with the calls.
    outcomes.push_back({savedTree(save.path()), rendered(form.calls(), save.text()),
                        std::vector<std::string>(all.begin() + before, all.end())});
  }
  return outcomes;
}

// Order and repeats are dropped: several transfers may fetch a twice-linked address once, and may
// fetch in a different order.
std::set<std::string> asSet(const std::vector<std::string>& targets) {
  return {targets.begin(), targets.end()};
}

class SameResults : public ::testing::TestWithParam<JobCase> {
 protected:
  // Fetch limits are global, so the case's limits are installed here and restored in TearDown,
  // keeping other tests on the saved values.
  void SetUp() override {
    saved_ = fetchLimits();
    setFetchLimits(GetParam().limits);
  }
  void TearDown() override { setFetchLimits(saved_); }
  FetchLimits saved_;
};

TEST_P(SameResults, AtEveryNumberOfTransfers) {
  const JobCase& c = GetParam();
  Site site;
  const std::string itemUrl = c.serve(site);
  // The one-transfer run is the reference; every other transfer count must reproduce it run by
  // run.
  const std::vector<Outcome> one = runCase(c, site, itemUrl, 1);
  for (const int parallel : c.parallels) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    const std::vector<Outcome> many = runCase(c, site, itemUrl, parallel);
    for (size_t run = 0; run < one.size(); ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1));
      EXPECT_EQ(many[run].tree, one[run].tree);
      // The rendered call lists must match exactly, in the same order.
      EXPECT_EQ(firstDifference(many[run].calls, one[run].calls), "");
      const std::set<std::string> expected = asSet(one[run].requests);
      std::set<std::string> got = asSet(many[run].requests);
      // A permitted extra target is removed only when the baseline did not request it. If the
      // baseline did request it, it must still appear.
      for (const std::string& target : c.mayFetchForNothing)
        if (!expected.count(target)) got.erase(target);
      EXPECT_EQ(got, expected);
    }
  }
}

// The same item fixture as in the page job tests, served under id 5201314.
std::string itemFixture(Site& site) {
  site.serveItem({"/item.htm?id=5201314"});
  return site.server.url("/item.htm?id=5201314");
}

// The item page points to its description through a descUrl, and the description links two
// pictures.
std::string descUrlFixture(Site& site) {
  site.serve("/item.htm?id=8", "item_descurl.html");
  site.serve("/desc/2.htm?v=1", "desc2.htm");
  site.pictures({"/d2/x.jpg", "/d2/y.png"});
  return site.server.url("/item.htm?id=8");
}

// Eleven description pictures; the fifth has a .gif path with a ".jpg" query after it.
const std::vector<std::string> tfsPictures = {
    "/d3/t1.jpg", "/d3/t2.jpg", "/d3/t3.jpg", "/d3/t4.jpg",  "/d3/t5.gif?f=.jpg", "/d3/t6.png",
    "/d3/t7.jpg", "/d3/t8.jpg", "/d3/t9.jpg", "/d3/t10.jpg", "/d3/t11.jpg"};

std::string tfsFixture(Site& site) {
  site.serve("/item.htm?id=9", "item_tfs.html");
  site.serve("/desc/3.htm", "desc3.htm");
  site.pictures(tfsPictures);
  return site.server.url("/item.htm?id=9");
}

// The first picture missing: every later digit moves down one.
std::string tfsFirstMissingFixture(Site& site) {
  site.serve("/item.htm?id=9", "item_tfs.html");
  site.serve("/desc/3.htm", "desc3.htm");
  // Every picture except t1 is registered, so the request for t1 fails.
  site.pictures(std::vector<std::string>(tfsPictures.begin() + 1, tfsPictures.end()));
  return site.server.url("/item.htm?id=9");
}

// Creates any missing parent folders, then writes the bytes in binary mode to the UTF-8 form of
// the name.
void putFile(const std::filesystem::path& save, const Text& name, const std::string& bytes) {
  const std::filesystem::path file = save / textToUtf8(name);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Every way a picture can fail, in the item stage, the description and a style sheet.
std::string failuresFixture(Site& site) {
  const std::string o = site.origin();
  // closedOrigin gives an origin where nothing answers, so refused.jpg cannot be reached.
  const std::string refused = closedOrigin();
  site.server.on(
      "/item.htm?id=6",
      Reply{.body = "<img src=\"" + o + "/f/ok.jpg\"><img src=\"" + o + "/f/missing.jpg\">" +
                    "<img src=\"" + o + "/f/cut.jpg\"><img src=\"" + o + "/f/stalled.jpg\">" +
                    "<img src=\"" + refused + "/f/refused.jpg\"><img src=\"" + o +
                    "/f/ok2.jpg\"><script>g_config.dynamicScript(\"" + o +
                    "/f/desc.js\")</script><link href=\"" + o + "/f/one.css\"><link href=\"" + o +
                    "/f/two.css\">"});
  site.server.on("/f/desc.js",
                 Reply{.body = "<p><img src=\"" + o + "/f/good.jpg\"><img src=\"" + o +
                               "/f/gone.jpg\"><img src=\"" + o + "/f/good2.png\"></p>"});
  site.server.on("/f/one.css", Reply{.body = ".a{background:url(" + o + "/f/s1.jpg)}.b{url(" + o +
                                             "/f/s2.png)}.c{url(" + o + "/f/s3.jpg)}"});
  site.server.on("/f/two.css",
                 Reply{.body = ".d{url(" + o + "/f/t1.png)}.e{url(" + o + "/f/t2.jpg)}"});
  // missing.jpg, gone.jpg and s1.jpg are never registered; cut.jpg and stalled.jpg are registered
  // below with faults.
  site.pictures({"/f/ok.jpg", "/f/ok2.jpg", "/f/good.jpg", "/f/good2.png", "/f/s2.png", "/f/s3.jpg",
                 "/f/t1.png", "/f/t2.jpg"});
  // The connection drops after 5 bytes of the body.
  site.server.on("/f/cut.jpg", Reply{.body = pictureBytes("/f/cut.jpg"), .dropAfter = 5});
  // The reply waits 4000 ms, longer than the 1-second stall limit in shortStalls, so this fetch
  // fails.
  site.server.on("/f/stalled.jpg",
                 Reply{.body = pictureBytes("/f/stalled.jpg"), .stallMillis = 4000});
  return site.server.url("/item.htm?id=6");
}

// Forty main pictures (the 7th and the 20th missing, the 13th linked twice), a description of
// thirty by the second marker (the 5th cut off, the 9th linked twice) and two style sheets:
// more links than the plan looks ahead, with failures that shift the names after them.
std::string manyFixture(Site& site) {
  const std::string o = site.origin();
  std::string page = "<link href=\"" + o + "/s/1.css\">";
  std::vector<std::string> pictures;
  for (int i = 1; i <= 40; ++i) {
    const std::string target = "/m/" + std::to_string(i) + ".jpg";
    // Each main link adds a _60x60.jpg tail to the target registered below.
    page += "<img src=\"" + o + target + "_60x60.jpg\">";
    // Picture 13 is also linked without the tail, so it appears twice.
    if (i == 13) page += "<img src=\"" + o + target + "\">";
    // 7 and 20 are never registered, so those two fetches fail.
    if (i != 7 && i != 20) pictures.push_back(target);
  }
  // The description is reached through a descUrl inside a script, and the second sheet link comes
  // after it.
  page +=
      "<script>var g={\"descUrl\":\"" + o + "/md.js\"};</script><link href=\"" + o + "/s/2.css\">";
  std::string description = "var desc='";
  for (int i = 1; i <= 30; ++i) {
    // Every fourth picture is a PNG (4, 8 … 28), and the rest are JPEGs.
    const std::string target = "/d/" + std::to_string(i) + (i % 4 == 0 ? ".png" : ".jpg");
    description += "<p><img src=\"" + o + target + "\"></p>";
    // Picture 9 is linked a second time, outside a paragraph.
    if (i == 9) description += "<img src=\"" + o + target + "\">";
    // Picture 5 is left out here but registered on the next line with a body cut after 3 bytes.
    if (i != 5) pictures.push_back(target);
  }
  site.server.on("/d/5.jpg", Reply{.body = pictureBytes("/d/5.jpg"), .dropAfter = 3});
  description += "';";
  for (const std::string sheet : {"1", "2"}) {
    std::string css;
    for (int i = 1; i <= 9; ++i) {
      // i % 3 is zero for 3, 6 and 9, so each sheet has 6 JPEGs and 3 PNGs, 18 sheet pictures in
      // all.
      const std::string target =
          "/s/" + sheet + "_" + std::to_string(i) + (i % 3 ? ".jpg" : ".png");
      css += ".x" + std::to_string(i) + "{background:url(" + o + target + ")}\n";
      pictures.push_back(target);
    }
    site.server.on("/s/" + sheet + ".css", Reply{.body = css});
  }
  site.server.on("/many.htm?id=40", Reply{.body = page});
  site.server.on("/md.js", Reply{.body = description});
  site.pictures(pictures);
  return site.server.url("/many.htm?id=40");
}

// Pictures of several megabytes each, main and description.
std::string largeFixture(Site& site) {
  const std::string o = site.origin();
  std::string page;
  std::string description = "var desc='";
  for (int i = 1; i <= 8; ++i) {
    const std::string main = "/big/m" + std::to_string(i) + ".jpg";
    const std::string desc = "/big/d" + std::to_string(i) + ".jpg";
    page += "<img src=\"" + o + main + "\">";
    description += "<img src=\"" + o + desc + "\">";
    // 3 << 20 is 3,145,728 bytes. Each body repeats one letter, 'b' to 'i' for main and 'B' to 'I'
    // for description, so a body written to the wrong file changes the tree.
    site.server.on(main, Reply{.body = std::string(3 << 20, static_cast<char>('a' + i))});
    site.server.on(desc, Reply{.body = std::string(3 << 20, static_cast<char>('A' + i))});
  }
  // The descUrl marker sits inside paragraph text rather than a script.
  site.server.on("/big.htm?id=3", Reply{.body = page + "<p>descUrl\":\"" + o + "/big.js\"</p>"});
  site.server.on("/big.js", Reply{.body = description + "';"});
  return site.server.url("/big.htm?id=3");
}

// With one second allowed to connect and to stall, the refused and stalled pictures fail quickly.
FetchLimits shortStalls() {
  FetchLimits limits = fetchLimits();
  limits.connectSeconds = 1;
  limits.stallSeconds = 1;
  return limits;
}

// Folder prefixes for items 9 and 40, used to place existing files before the first run.
const Text desc9 = "9_柯岫淘图/宝贝描述/";
const Text many40 = "40_柯岫淘图/";

// The last argument names each instantiated test after its case, so every name must be unique and
// usable in a test name.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SameResults,
    ::testing::Values(
        JobCase{.name = "item", .serve = itemFixture},
        JobCase{.name = "itemSecondRun", .serve = itemFixture, .runs = 2},
        JobCase{.name = "itemWithoutPageImages", .serve = itemFixture, .pageImages = false},
        JobCase{.name = "itemWithoutSorting", .serve = itemFixture, .smartSorting = false},
        JobCase{.name = "itemWithNeitherOption",
                .serve = itemFixture,
                .pageImages = false,
                .smartSorting = false},
        JobCase{.name = "descUrl", .serve = descUrlFixture},
        JobCase{.name = "tfs", .serve = tfsFixture, .runs = 2},
        JobCase{
            .name = "tfsDigitsLag",
            .serve = tfsFixture,
            .before =
                [](const std::filesystem::path& save) { putFile(save, desc9 + "A2.jpg", "kept"); }},
        JobCase{.name = "tfsWithoutSorting", .serve = tfsFixture, .smartSorting = false},
        // Planned as if t1 arrived, t11 is B1.jpg and fetched ahead; t1 fails, so t11 becomes
        // B10.jpg, which exists.
        JobCase{
            .name = "tfsFailureOntoAnExistingName",
            .serve = tfsFirstMissingFixture,
            .before =
                [](const std::filesystem::path& save) { putFile(save, desc9 + "B10.jpg", "kept"); },
            .mayFetchForNothing = {"/d3/t11.jpg"}},
        JobCase{.name = "failures",
                .serve = failuresFixture,
                .runs = 2,
                // s1.jpg fails, so the sheet's next names move down one onto what the first
                // sheet then writes.
                .mayFetchForNothing = {"/f/t1.png", "/f/t2.jpg"},
                .limits = shortStalls()},
        JobCase{.name = "failuresWithoutSorting",
                .serve = failuresFixture,
                .smartSorting = false,
                .limits = shortStalls()},
        JobCase{.name = "unreachableItemPage",
                .serve = [](Site&) { return closedOrigin() + "/item.htm?id=77"; }},
        JobCase{.name = "many", .serve = manyFixture, .runs = 2, .parallels = {2, 6, 32}},
        JobCase{.name = "manyWithoutSorting",
                .serve = manyFixture,
                .smartSorting = false,
                .parallels = {2, 6, 32}},
        JobCase{.name = "manyOntoExistingNames",
                .serve = manyFixture,
                .before =
                    [](const std::filesystem::path& save) {
                      putFile(save, many40 + "主图及属性图/30.jpg", "kept");
                      putFile(save, many40 + "宝贝描述/B3.jpg", "kept");
                      putFile(save, many40 + "其他图片/2.png", "kept");
                    },
                .parallels = {2, 6}},
        JobCase{.name = "severalMegabytes", .serve = largeFixture, .parallels = {6, 32}}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return info.param.name; });

// startWorker runs the job on a new thread and joins it at once, so dispatchDownload returns only
// after the job has finished, and the request list is complete and in order.
TEST(OneTransfer, FetchesInTheOrderTheJobNeedsEachBody) {
  Site site;
  TempFolder save;
  site.serveItem({"/item.htm?id=5201314"});
  RecordingForm form;
  prepare(form, site.server.url("/item.htm?id=5201314"), save);
  Platform platform;
  platform.startWorker = [](std::function<void()> job) { std::thread(std::move(job)).join(); };
  ASSERT_EQ(dispatchDownload(form, platform, JobSettings{1}), JobKind::Page);

  // With one transfer each body is fetched just before its stage needs it: item page, main
  // pictures, description script and pictures, item page again, then each sheet followed by its
  // pictures.
  EXPECT_EQ(site.targets(), (std::vector<std::string>{"/item.htm?id=5201314",
                                                      "/img/main1.jpg",
                                                      "/img/main2.jpg",
                                                      "/img/attr1.jpg",
                                                      "/img/main1.jpg",
                                                      "/img/sku.jpg",
                                                      "/desc/1.js",
                                                      "/d/a.jpg_310x310.jpg",
                                                      "/d/b.gif",
                                                      "/d/c.png",
                                                      "/d/a.jpg_310x310.jpg",
                                                      "/d/bg.jpg",
                                                      "/d/p1.jpg",
                                                      "/d/p2.jpg",
                                                      "/d/p3.jpg",
                                                      "/d/p4.jpg",
                                                      "/d/p5.jpg",
                                                      "/d/p6.jpg",
                                                      "/d/p7.jpg",
                                                      "/item.htm?id=5201314",
                                                      "/css/one.css",
                                                      "/c/bg1.jpg",
                                                      "/c/icon.png",
                                                      "/c/q.png",
                                                      "/c/bg1.jpg_40x40.jpg",
                                                      "/css/two.css?t=2",
                                                      "/c/two2.png"}));
}

// The tree without what lies inside a description folder.
std::map<Text, std::string> withoutDescriptionPictures(std::map<Text, std::string> tree) {
  // A description picture's key contains the folder name followed by a slash. The folder's own
  // entry has no trailing slash, so it is kept; keys start with the item folder, so a match is
  // never at position 0.
  std::erase_if(tree, [](const auto& entry) { return findText(entry.first, "/宝贝描述/") > 0; });
  return tree;
}

TEST(SeveralTransfers, TwoJobsAtOnceWriteWhatEachWritesAlone) {
  Site site;
  // Both items share the one fixture; only the id in the target differs.
  site.serveItem({"/item.htm?id=1", "/item.htm?id=2"});
  TempFolder alone, together;
  // The reference: each item run alone, one after the other, with one transfer, into a single
  // folder.
  for (const std::string id : {"1", "2"}) {
    RecordingForm form;
    runPageJob(prepare(form, site.server.url("/item.htm?id=" + id), alone), JobSettings{1});
  }
  RecordingForm one, two;
  prepare(one, site.server.url("/item.htm?id=1"), together);
  prepare(two, site.server.url("/item.htm?id=2"), together);
  // Both jobs run at the same time with six transfers each, writing into one shared folder.
  std::thread first([&] { pageJob(one, JobSettings{6}); });
  std::thread second([&] { pageJob(two, JobSettings{6}); });
  first.join();
  second.join();

  // The two share imageOrdinal, so their description pictures' names may interleave.
  EXPECT_EQ(withoutDescriptionPictures(savedTree(together.path())),
            withoutDescriptionPictures(savedTree(alone.path())));
  // Each form must end idle: final caption restored and progress back at 0.
  for (RecordingForm* form : {&one, &two}) {
    EXPECT_EQ(form->caption(), "立即下载");
    EXPECT_EQ(form->position(), 0);
  }
}

}  // namespace
}  // namespace taotu::test
