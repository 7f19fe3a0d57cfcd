// Reaching today's pages through whole jobs: the browser's request, the Referer and the user's
// cookies on the wire; a refused or unreachable item page stopping the job with a word and
// nothing else fetched; a refused description or sheet logged while the job goes on; saved
// pages in GBK and UTF-8 giving the live page's tree and never letting a page read a local
// file; and the dispatch that sends them there.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/refusal.h"
#include "engine/saved_page.h"
#include "form/form_jobs.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// Compared exactly against every request's User-Agent, so a change to the agent the engine sends
// must be made here too.
const std::string chromeAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/143.0.0.0 Safari/537.36";

// Builds the eras once into a static vector, so the returned reference stays valid for the whole
// test program; an unknown fixture name throws and fails the calling test.
const Era& eraNamed(const std::string& fixtureName) {
  static const std::vector<Era> all = eras();
  for (const Era& era : all)
    if (era.page.fixture == fixtureName) return era;
  throw std::runtime_error("no era " + fixtureName);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // Creates the parent folders first, so nested names such as "desc/secret.js" or
  // "imgextra/secret.jpg" can be written.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The page as a browser saves it: its web address in the comment at the top.
std::string savedCopy(const std::string& page, const std::string& address) {
  // The parenthesised number is the address's length; a 30-character address gives "url=(30)"
  // followed by the address.
  return "<!-- saved from url=(" + std::to_string(address.size()) + ")" + address + " -->\n" + page;
}

TEST(TodaysReach, EveryRequestIsTheBrowsersAndCookiesGoOnlyWhereTheyBelong) {
  const Era& era = eraNamed("taobao2015.html");
  Site site;
  const std::string itemUrl = serveEra(site, era);
  TempFolder save, files;
  writeFile(files.path() / "cookies.txt",
            "# Netscape HTTP Cookie File\n"
            "127.0.0.1\tFALSE\t/desc/\tFALSE\t4102444800\tdesc_only\td\n"
            "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\teverywhere\te\n"
            ".taobao.com\tTRUE\t/\tFALSE\t4102444800\telsewhere\tx\n");
  const JobRun run =
      runTodays(site, save, itemUrl, {.parallel = 6, .cookiesFile = files.text() + "/cookies.txt"});
  EXPECT_TRUE(run.stops.empty());

  // Requests for these three targets are documents; every other request counts as a picture.
  std::set<std::string> documents = {era.page.target, era.description.target, era.sheet.target};
  int pictures = 0;
  for (const Request& request : site.server.requests()) {
    SCOPED_TRACE(request.target());
    EXPECT_EQ(request.header("User-Agent"), chromeAgent);
    const bool document = documents.count(request.target()) > 0;
    // Documents are expected with "-" as Referer and pictures with the item page's address.
    EXPECT_EQ(request.header("Referer"), document ? "-" : itemUrl);
    const std::string cookie = request.header("Cookie");
    EXPECT_NE(cookie.find("everywhere=e"), std::string::npos) << cookie;
    // The cookie scoped to /desc/ must appear on the description's request and on no other.
    EXPECT_EQ(cookie.find("desc_only=d") != std::string::npos,
              request.target() == era.description.target)
        << cookie;
    EXPECT_EQ(cookie.find("elsewhere"), std::string::npos) << cookie;
    pictures += !document;
  }
  // The number of picture requests must equal the era's picture count, so an extra fetch of any
  // picture fails here.
  EXPECT_EQ(pictures, static_cast<int>(allPictures(era).size()));
}

// A page whose every link would be fetched if the job went on.
const std::string linkedPage =
    "<html><head><link rel=\"stylesheet\" href=\"/s.css\"></head><body>"
    "<img src=\"{{ORIGIN}}/imgextra/a.jpg\">"
    "<script>g_config.dynamicScript(\"{{ORIGIN}}/desc.js\")</script></body></html>";

TEST(TodaysReach, ARefusedOrUnreachablePageStopsTheJobWithAWordAndNothingElseIsFetched) {
  Site site;
  const std::string o = site.origin();
  // Everything the linked page names is served, and the punish target answers with that page, so
  // any link the job followed after a refusal would show up among the asked targets.
  site.server.on("/imgextra/a.jpg", Reply{.body = pictureBytes("/imgextra/a.jpg")});
  site.server.on("/desc.js", Reply{.body = "var desc='<img src=\"" + o + "/imgextra/b.jpg\">';"});
  site.server.on("/slider.htm", Reply{.body = fixture("refused_slider.html")});
  site.server.on("/_____tmd_____/punish?x5secdata=abc&x5step=1",
                 Reply{.body = withServer(linkedPage, o)});
  const struct {
    std::string name;
    std::string target;
    Reply reply;
    Text message;
  } cases[] = {
      {"slider page", "/item.htm?id=1", Reply{.body = fixture("refused_slider.html")},
       refusalMessage(Refusal::Check)},
      {"punish JSON", "/item.htm?id=2",
       Reply{.body = R"({"rgv587_flag":"sm","url":"//x.cn/_____tmd_____/punish?x5secdata=1"})"},
       refusalMessage(Refusal::Check)},
      {"deny JSON", "/item.htm?id=3",
       Reply{.body = R"({"rgv587_flag":"sm","url":"https://www.taobao.com/markets/bx/deny_h5"})"},
       refusalMessage(Refusal::Deny)},
      {"JSON that sends to the login page", "/item.htm?id=4",
       Reply{.body = R"({"rgv587_flag":"sm","url":"https:\/\/login.taobao.com\/member"})"},
       refusalMessage(Refusal::Login)},
      // Redirects on the test server's own host; one to the login hosts is seen by the fetch's
      // own tests, which can name those hosts.
      {"redirect to a punish page", "/item.htm?id=5",
       Reply{.status = 302, .headers = {"Location: /_____tmd_____/punish?x5secdata=abc&x5step=1"}},
       refusalMessage(Refusal::Check)},
      {"redirect to a deny page", "/item.htm?id=6",
       Reply{.status = 302, .headers = {"Location: /markets/bx/deny_h5"}},
       refusalMessage(Refusal::Deny)},
      {"redirect to a punish page that denies", "/item.htm?id=7",
       Reply{.status = 302, .headers = {"Location: /_____tmd_____/punish?x=1&action=deny"}},
       refusalMessage(Refusal::Deny)},
      {"redirect to a slider page", "/item.htm?id=8",
       Reply{.status = 302, .headers = {"Location: /slider.htm"}}, refusalMessage(Refusal::Check)},
      {"an error status", "/item.htm?id=9", Reply{.status = 404, .body = withServer(linkedPage, o)},
       unfetchedPageMessage(o + "/item.htm?id=9")},
  };
  // One site serves every case; the count taken before each run isolates that case's requests.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.server.on(c.target, c.reply);
    TempFolder save;
    RecordingForm form;
    std::vector<std::pair<JobStop, Text>> stops;
    JobSettings settings{.parallel = 6, .todaysPages = true};
    FormListeners listeners;
    listeners.stopped = [&stops](JobStop stop, const Text& message) {
      stops.emplace_back(stop, message);
    };
    const int before = site.server.total();
    runPageJob(prepare(form, o + c.target, save), settings, listeners);

    // Every case, the 404 one included, stops once as Refused; the 404 case carries the
    // unfetched-page message instead of a refusal message.
    EXPECT_EQ(stops, (std::vector<std::pair<JobStop, Text>>{{JobStop::Refused, c.message}}));
    EXPECT_EQ(form.text(Control::StatusLabel), c.message);
    // The progress bar is set to 1, then 100, then back to 0.
    EXPECT_EQ(form.positionsWritten(), (std::vector<int>{1, 100, 0}));
    EXPECT_EQ(form.textsWritten("setCaption", Control::DownloadButton),
              (std::vector<Text>{"正在下载中……", "立即下载"}));
    EXPECT_FALSE(form.disabled());
    // Nothing at all is written, not even the item folders.
    EXPECT_TRUE(savedTree(save.path()).empty());
    const std::vector<std::string> all = site.targets();
    const std::vector<std::string> asked(all.begin() + before, all.end());
    EXPECT_EQ(asked.front(), c.target);
    // At most the item page and the one place a redirect sent the job.
    EXPECT_LE(asked.size(), 2u);  // the page, and where it was sent
  }

  // Nobody listening.
  TempFolder save;
  // No listeners are passed and nothing serves the closed origin; the status label alone carries
  // the word.
  RecordingForm form;
  const std::string closed = closedOrigin() + "/item.htm?id=10";
  runPageJob(prepare(form, closed, save), JobSettings{.todaysPages = true});
  EXPECT_EQ(form.text(Control::StatusLabel), unfetchedPageMessage(closed));
  EXPECT_TRUE(savedTree(save.path()).empty());
}

// A file holding only the header line and a missing file both fail the cookie check.
TEST(TodaysReach, ACookiesFileThatCannotServeStopsTheJobBeforeAnyFetch) {
  Site site;
  const std::string itemUrl = serveEra(site, eraNamed("tmall2017.html"));
  TempFolder save;
  const Text empty = save.text() + "/empty.txt", missing = save.text() + "/missing.txt";
  writeFile(save.path() / "empty.txt", "# Netscape HTTP Cookie File\n");
  for (const Text& cookies : {empty, missing}) {
    SCOPED_TRACE(cookies);
    const JobRun run = runTodays(site, save, itemUrl, {.cookiesFile = cookies});
    // The message is built the way the engine builds it, from the check's result and the file's
    // name.
    const Text message = cookiesFileMessage(checkCookiesFile(cookies), cookies);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(run.stops, (std::vector<std::pair<JobStop, Text>>{{JobStop::Cookies, message}}));
    EXPECT_EQ(run.statusLabel, message);
    EXPECT_EQ(run.positions, (std::vector<int>{1, 100, 0}));
  }
  // Neither run made any request, as the check comes before any fetch.
  EXPECT_EQ(site.server.total(), 0);
  // The one entry is the header-only cookies file written into the save folder itself.
  EXPECT_EQ(savedTree(save.path()).size(), 1u);  // the empty cookies file only
}

TEST(TodaysReach, ARefusedDescriptionOrSheetIsLoggedAndTheJobGoesOn) {
  const Era& era = eraNamed("taobao2015.html");
  Site site;
  const std::string itemUrl = serveEra(site, era);
  // The description answers with a slider page (a check) and the sheet redirects to a deny page.
  site.server.on(era.description.target, Reply{.body = fixture("refused_slider.html")});
  site.server.on(era.sheet.target, Reply{.status = 302, .headers = {"Location: /deny_h5"}});
  TempFolder save;
  const Text detail = era.itemId + "_柯岫淘图/宝贝描述/详情.html";
  // A detail page from an earlier run sits where this run would write its own.
  writeFile(save.path() / textToUtf8(detail), "an earlier run's page");

  const JobRun run = runTodays(site, save, itemUrl);
  const int items = static_cast<int>(era.item.size());
  // Each refused document adds one line ending in "\r\n", after the item's lines and before the
  // summaries; the description counts stay at zero.
  EXPECT_EQ(run.log,
            logOf(site, era.item) +
                refusedDocumentLine(Refusal::Check, site.origin() + era.description.target) +
                "\r\n" + refusedDocumentLine(Refusal::Deny, site.origin() + era.sheet.target) +
                "\r\n" + summaryLine("主图及属性图", items, items, 0, 0) +
                summaryLine("宝贝描述", 0, 0, 0, 0) + summaryLine("其他图片", 0, 0, 0, 0));
  EXPECT_TRUE(run.stops.empty());
  // With the description refused, the earlier "详情.html" is left untouched.
  EXPECT_EQ(run.tree.at(detail), "an earlier run's page");
  EXPECT_EQ(run.tree.size(), 5 + era.item.size());  // four folders, 详情.html, the pictures
}

class SavedPages : public ::testing::TestWithParam<std::string> {};

// Saved from the browser, in the page's own encoding: the same tree as the live page, with the
// page itself never fetched and the pictures sent the address it was saved from as Referer.
TEST_P(SavedPages, GiveTheLivePagesTree) {
  const Era& era = eraNamed(GetParam());
  Site site;
  const std::string itemUrl = serveEra(site, era);
  TempFolder live, saved, files;
  // The live run gives the reference tree and log for both saved-page runs.
  const JobRun fromWeb = runTodays(site, live, itemUrl);

  // A name with a space and CJK characters, saved with the live address in its header comment.
  writeFile(files.path() / textToUtf8("宝贝 详情.html"),
            savedCopy(eraText(site, era.page), itemUrl));
  const Text page = files.text() + "/宝贝 详情.html";
  for (const Text& address : {page, "file://" + replaceAll(page, " ", "%20")}) {
    SCOPED_TRACE(address);
    // Clearing the item folder makes the second address start fresh instead of finding the first
    // one's files.
    std::filesystem::remove_all(saved.path() / textToUtf8(era.itemId + "_柯岫淘图"));
    const int before = site.server.total();
    const JobRun fromFile = runTodays(site, saved, address, {.parallel = 6});
    EXPECT_EQ(fromFile.tree, fromWeb.tree);
    EXPECT_EQ(fromFile.log, fromWeb.log);
    // Only the live run asked for the page; neither saved-page run fetched it.
    EXPECT_EQ(site.server.count(era.page.target), 1);
    const std::vector<Request> all = site.server.requests();
    // Every request of this run except the description and the sheet carries the saved-from
    // address as Referer.
    for (auto request = all.begin() + before; request != all.end(); ++request) {
      if (request->target() != era.description.target && request->target() != era.sheet.target) {
        EXPECT_EQ(request->header("Referer"), itemUrl) << request->target();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GbkAndUtf8, SavedPages,
                         ::testing::Values("taobao2015.html", "taobao2023.html"));

TEST(TodaysReach, ASavedPageThatCannotBeReadOrIsRefusedStopsTheJob) {
  Site site;
  TempFolder save, files;
  writeFile(files.path() / "slider.html", fixture("refused_slider.html"));
  // A folder named like a page, which cannot be read as a file.
  std::filesystem::create_directories(files.path() / "folder.html");
  const Text missing = files.text() + "/missing.html", folder = files.text() + "/folder.html";
  const struct {
    Text address;
    JobStop stop;
    Text message;
  } cases[] = {
      {missing, JobStop::UnreadablePage, unreadableSavedPageMessage(missing)},
      {folder, JobStop::UnreadablePage, unreadableSavedPageMessage(folder)},
      {files.text() + "/slider.html", JobStop::Refused, refusalMessage(Refusal::Check)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const JobRun run = runTodays(site, save, c.address);
    EXPECT_EQ(run.stops, (std::vector<std::pair<JobStop, Text>>{{c.stop, c.message}}));
    EXPECT_EQ(run.statusLabel, c.message);
  }
  // No case writes anything to the save folder.
  EXPECT_TRUE(savedTree(save.path()).empty());
}

// Only the user's own address may be a file: what a saved page names is fetched over http or
// https or not at all, however it is written.
TEST(TodaysReach, ASavedPageNeverMakesTheJobReadALocalFile) {
  Site site;
  TempFolder save, files;
  const std::string dir = files.path().string();
  // Each local file names this picture on the test server, so reading any of them would lead to a
  // request for it.
  const std::string leak = site.origin() + "/imgextra/leak.jpg";
  for (const char* name : {"secret.js", "desc/secret.js", "secret.css"})
    writeFile(files.path() / name,
              "var desc='<img src=\"" + leak + "\">'; a{background:url(" + leak + ")}");
  writeFile(files.path() / "imgextra" / "secret.jpg", "local picture");
  writeFile(files.path() / "page.html",
            savedCopy("<html><head><link rel=\"stylesheet\" href=\"file://" + dir +
                          "/secret.css\"><link rel=\"stylesheet\" href=\"secret.css\"></head>"
                          "<body><img src=\"file://" +
                          dir +
                          "/imgextra/secret.jpg\">"
                          "<img src=\"imgextra/secret.jpg\"><script>"
                          "g_config.dynamicScript(\"file://" +
                          dir +
                          "/secret.js\");"
                          "var a={\"descUrl\":\"desc/secret.js\",\"apiItemDesc\":\"../secret.js\","
                          "auctionImages:[\"file://" +
                          dir +
                          "/imgextra/secret.jpg\"]};"
                          "descUrl:'file:///etc/passwd'</script></body></html>",
                      site.origin() + "/item.htm?id=12"));
  const JobRun run = runTodays(site, save, files.text() + "/page.html");
  // Nothing of the item could be had: the job says so, and stops nothing before it.
  EXPECT_EQ(run.stops, (std::vector<std::pair<JobStop, Text>>{
                           {JobStop::NoItemPictures, noItemPicturesMessage()}}));
  // No request at all, which shows no local file was read and followed.
  EXPECT_EQ(site.server.total(), 0);
  // Only folders are stored, no file content.
  for (const auto& [name, content] : savedTree(save.path())) EXPECT_EQ(content, "<folder>") << name;
  EXPECT_EQ(run.log, summaryLine("主图及属性图", 0, 0, 0, 0) + summaryLine("宝贝描述", 0, 0, 0, 0) +
                         summaryLine("其他图片", 0, 0, 0, 0) + noItemPicturesMessage() + "\r\n");
}

TEST(TodaysReach, TheDispatchSendsSavedPagesAndTheOptionToTodaysRulesAndSaysWhyAJobStopped) {
  Site site;
  const Era& era = eraNamed("current.html");
  const std::string itemUrl = serveEra(site, era);
  site.server.on("/item.htm?id=13", Reply{.body = fixture("refused_slider.html")});
  site.server.on("/plain.htm?id=14", Reply{.body = "<p>nothing to fetch</p>"});
  TempFolder save, files;
  writeFile(files.path() / "page.html", savedCopy(eraText(site, era.page), itemUrl));
  const Text savedFile = "file://" + files.text() + "/page.html";

  // Kept as typed when the focus leaves the box, as "https://" is.
  for (const Text& typed : {files.text() + "/page.html", savedFile})
    EXPECT_EQ(addressAfterFocusOut(typed), typed);
  EXPECT_EQ(addressAfterFocusOut("item.taobao.com/item.htm"), "http://item.taobao.com/item.htm");

  std::vector<Text> shown;
  std::vector<JobStop> told;
  // The worker runs the job on a thread and joins it, so each dispatch returns only after its job
  // is done.
  const Platform platform{[&shown](const Text& message) { shown.push_back(message); },
                          [](std::function<void()> job) { std::thread(std::move(job)).join(); }};
  const FormListeners listeners{
      .stopped = [&told](JobStop stop, const Text&) { told.push_back(stop); }};
  // This summary reaches the log only when today's rules ran the job.
  const Text summary = "其他图片：找到";
  const struct {
    Text address;
    bool optionTicked;
    bool todays;
  } cases[] = {
      // A query after the page's name that ends like a picture's: still the page.
      {savedFile + "?from=a.jpg", false, true},
      {itemUrl, true, true},
      {site.origin() + "/plain.htm?id=14", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    RecordingForm form;
    form.tick(Control::TodaysPagesOption, c.optionTicked);
    prepare(form, c.address, save);
    EXPECT_EQ(dispatchDownload(form, platform, {}, listeners), JobKind::Page);
    EXPECT_EQ(form.text(Control::ImageUrlLog).find(summary) != Text::npos, c.todays);
  }
  // None of these jobs shows a message box.
  EXPECT_TRUE(shown.empty());

  RecordingForm form;
  form.tick(Control::TodaysPagesOption, true);
  // A refused page through the dispatch shows its refusal in a box and tells the listener it was
  // refused.
  prepare(form, site.origin() + "/item.htm?id=13", save);
  EXPECT_EQ(dispatchDownload(form, platform, {}, listeners), JobKind::Page);
  EXPECT_EQ(shown, std::vector<Text>{refusalMessage(Refusal::Check)});
  EXPECT_EQ(told, std::vector<JobStop>{JobStop::Refused});
}

}  // namespace
}  // namespace taotu::test
