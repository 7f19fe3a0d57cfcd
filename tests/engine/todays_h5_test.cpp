// Taobao's h5 item pages (h5.m.taobao.com, main.m.taobao.com, a.m.taobao.com,
// m.intl.taobao.com): saved after the app drew them, they give the desktop page's tree by what
// they show; fetched, they are the app's empty shell, and the desktop page is read instead.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/todays/item_id.h"
#include "engine/todays/item_page.h"
#include "engine/todays/item_pictures.h"
#include "services/encoding.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// The item id that every page target and the item folder name are built from.
const std::string kId = "520000000001";

// The gallery in its own order (not the looping slider's copies), the choices, then the
// description.
const std::vector<std::string> kItem = {
    "/imgextra/i1/2200/O1CN01h5a_!!2200.jpg",     "/imgextra/i2/2200/O1CN01h5b_!!2200.jpg",
    "/imgextra/i3/2200/O1CN01h5c_!!2200.jpg",     "/imgextra/i4/2200/O1CN01h5d_!!2200.jpg",
    "/imgextra/i1/2200/O1CN01h5White_!!2200.jpg", "/imgextra/i2/2200/O1CN01h5Black_!!2200.jpg"};
// Description pictures, stored under letterDigit names A0, A1 and A2 in the description folder.
const std::vector<std::string> kDescribed = {"/imgextra/i1/2200/O1CN01h5D1_!!2200.jpg",
                                             "/imgextra/i2/2200/O1CN01h5D2_!!2200.jpg",
                                             "/imgextra/i3/2200/O1CN01h5D3_!!2200.jpg"};

// The item folder is named after kId, and its two subfolders are marked "<folder>". Item pictures
// are numbered from 1 in kItem order, and description pictures take letterDigit names, each
// holding the bytes served at its address. For example, kItem[4] becomes 5.jpg and kDescribed[2]
// becomes A2.jpg.
std::map<Text, std::string> expectedTree() {
  const Text folder = kId + "_柯岫淘图";
  std::map<Text, std::string> tree{{folder, "<folder>"},
                                   {folder + "/主图及属性图", "<folder>"},
                                   {folder + "/宝贝描述", "<folder>"}};
  for (size_t k = 0; k < kItem.size(); ++k)
    tree[folder + "/主图及属性图/" + std::to_string(k + 1) + ".jpg"] = pictureBytes(kItem[k]);
  for (size_t j = 0; j < kDescribed.size(); ++j)
    tree[folder + "/宝贝描述/" + letterDigit(j) + ".jpg"] = pictureBytes(kDescribed[j]);
  return tree;
}

// Takes the tree by value and drops the description page, whose contents are checked separately by
// their references, so the rest can be compared with expectedTree.
std::map<Text, std::string> withoutDetail(std::map<Text, std::string> tree) {
  tree.erase(kId + "_柯岫淘图/宝贝描述/详情.html");
  return tree;
}

// Serves every picture that expectedTree expects, from both lists.
void servePictures(Site& site) {
  site.pictures(kItem);
  site.pictures(kDescribed);
}

// The desktop fixture and the drawn mobile fixture are saved as local files and each is run as a
// job. Both must give the tree of expectedTree, with 1 and with 6 transfers.
TEST(TaobaoH5Page, SavedAfterTheAppDrewItGivesTheDesktopPagesTree) {
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    Site site;
    servePictures(site);
    // Each run gets its own save folder so the second run finds nothing stored already.
    TempFolder files, desktopSave, mobileSave;
    JobRun runs[2];
    // mobile 0 is the desktop fixture and 1 the drawn mobile one. Each gets its own subfolder so
    // both files can be named item.html.
    for (const int mobile : {0, 1}) {
      const std::string folder = std::to_string(mobile);
      std::filesystem::create_directory(files.path() / folder);
      // pointedAtServer turns the fixture's marketplace hosts into the test server, so the
      // pictures a saved page names are fetched from site.
      std::ofstream(files.path() / folder / "item.html", std::ios::binary) << pointedAtServer(
          fixture(std::string("todays/mobile/taobao_") + (mobile ? "mobile" : "desktop") + ".html"),
          site);
      // The item address is the saved file's path, so the job starts from a page on disk rather
      // than from a served one.
      runs[mobile] = runTodays(site, mobile ? mobileSave : desktopSave,
                               files.text() + "/" + folder + "/item.html", {.parallel = parallel});
    }
    for (const JobRun& run : runs) {
      EXPECT_EQ(withoutDetail(run.tree), expectedTree());
      EXPECT_TRUE(run.stops.empty());
      // at() throws, and so fails the test, when no description page was written. Each described
      // picture must be referenced by its local name: j = 1 looks for src="A1.jpg".
      const std::string detail = run.tree.at(kId + "_柯岫淘图/宝贝描述/详情.html");
      for (size_t j = 0; j < kDescribed.size(); ++j)
        EXPECT_NE(detail.find("src=\"" + letterDigit(j) + ".jpg\""), std::string::npos) << detail;
    }
    // The recommendation, the shop's logo and the app's icons were never asked for.
    for (const std::string& request : runs[1].requests)
      EXPECT_EQ(request.find("Other"), std::string::npos) << request;
    // The facts file comes from the drawn mobile page too. It is UTF-8 bytes, so the expected
    // title is converted before searching.
    EXPECT_NE(runs[1].facts.find(textToUtf8("标题：纯棉短袖T恤男")), std::string::npos)
        << runs[1].facts;
  }
}

// The mobile page fetched by its own host, both hosts resolved to the test server.
RequestShape resolving(const Site& site, std::initializer_list<const char*> hosts) {
  // The port is whatever follows the last ':' of the origin. An origin ending in ":8080" gives
  // "8080".
  const std::string port = site.origin().substr(site.origin().rfind(':') + 1);
  RequestShape shape;
  for (const char* host : hosts) shape.resolve.push_back(host + (":" + port + ":127.0.0.1"));
  return shape;
}

std::string mobileAddress(const Site& site, const std::string& host, const std::string& target) {
  return "http://" + host + ":" + site.origin().substr(site.origin().rfind(':') + 1) + target;
}

// The mobile target serves the app's shell, which shows no item. The job must fetch the desktop
// page at the address desktopPageInstead gives and end up with the same tree as a job started on
// the desktop page itself.
TEST(TaobaoH5Page, FetchedAsTheAppsShellReadsTheDesktopPageInstead) {
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    Site site;
    servePictures(site);
    const std::string desktopPage =
        pointedAtServer(fixture("todays/mobile/taobao_desktop.html"), site);
    site.server.on(
        "/security-h5-detail/home?id=" + kId,
        Reply{.body = pointedAtServer(fixture("todays/mobile/taobao_shell.html"), site)});
    site.server.on("/item.htm?id=" + kId, Reply{.body = desktopPage});
    TempFolder desktopSave, mobileSave;
    // The reference run, started directly on the desktop page.
    const JobRun desktop =
        runTodays(site, desktopSave, site.origin() + "/item.htm?id=" + kId, {.parallel = parallel});
    // item.taobao.com is resolved as well, because the desktop address keeps the mobile address's
    // scheme and port but names that host.
    const JobRun mobile =
        runTodays(site, mobileSave,
                  mobileAddress(site, "main.m.taobao.com", "/security-h5-detail/home?id=" + kId),
                  {.parallel = parallel,
                   .request = resolving(site, {"main.m.taobao.com", "item.taobao.com"})});
    EXPECT_EQ(withoutDetail(mobile.tree), expectedTree());
    // The whole tree, 详情.html included, must equal the one from the desktop run.
    EXPECT_EQ(mobile.tree, desktop.tree);
    EXPECT_TRUE(mobile.stops.empty());
    // ASSERT keeps the indexing below in range. The shell must be requested first and the desktop
    // page second.
    ASSERT_GE(mobile.requests.size(), 2u);
    EXPECT_EQ(mobile.requests[0], "/security-h5-detail/home?id=" + kId);
    EXPECT_EQ(mobile.requests[1], "/item.htm?id=" + kId);
    // The log names the desktop address that was taken instead.
    EXPECT_NE(mobile.log.find("手机页面未显示宝贝，改取电脑版页面：" +
                              mobileAddress(site, "item.taobao.com", "/item.htm?id=" + kId)),
              std::string::npos)
        << mobile.log;
    // The facts file records the desktop address, not the mobile one.
    EXPECT_NE(mobile.facts.find(mobileAddress(site, "item.taobao.com", "/item.htm?id=" + kId)),
              std::string::npos)
        << mobile.facts;
  }
}

// The shell is served but the desktop page answers 404. The job must stop once, as Refused, with a
// message naming the desktop host.
TEST(TaobaoH5Page, AShellWhoseDesktopPageFailsStopsNamingIt) {
  Site site;
  servePictures(site);
  // The m.intl.taobao.com form, whose path is /detail/detail.html.
  site.server.on("/detail/detail.html?id=" + kId,
                 Reply{.body = pointedAtServer(fixture("todays/mobile/taobao_shell.html"), site)});
  site.server.on("/item.htm?id=" + kId, Reply{.status = 404});
  TempFolder save;
  const JobRun run = runTodays(
      site, save, mobileAddress(site, "m.intl.taobao.com", "/detail/detail.html?id=" + kId),
      {.request = resolving(site, {"m.intl.taobao.com", "item.taobao.com"})});
  // Exactly one stop; ASSERT keeps stops[0] in range.
  ASSERT_EQ(run.stops.size(), 1u);
  EXPECT_EQ(run.stops[0].first, JobStop::Refused);
  EXPECT_NE(run.stops[0].second.find("item.taobao.com"), std::string::npos);
  // Nothing is saved, not even the item folder.
  EXPECT_TRUE(run.tree.empty());
}

TEST(TaobaoH5Page, ADrawnMobilePageFetchedIsReadAsItIs) {
  // A mobile page that shows the item (drawn by the server) needs no desktop page.
  Site site;
  servePictures(site);
  // Only the h5 host is resolved, and the loop below checks that no /item.htm request was made, so
  // the drawn page must be read as it is.
  site.server.on("/awp/core/detail.htm?id=" + kId,
                 Reply{.body = pointedAtServer(fixture("todays/mobile/taobao_mobile.html"), site)});
  TempFolder save;
  const JobRun run = runTodays(
      site, save, mobileAddress(site, "h5.m.taobao.com", "/awp/core/detail.htm?id=" + kId),
      {.request = resolving(site, {"h5.m.taobao.com"})});
  EXPECT_EQ(withoutDetail(run.tree), expectedTree());
  for (const std::string& request : run.requests)
    EXPECT_EQ(request.find("/item.htm"), std::string::npos) << request;
}

// A slider is the gallery only of a page that marks none, and only outside the description and
// the shop's modules; its copies of slides and its banners that lead away are not the item's.
TEST(TaobaoH5Sliders, AreTheGalleryOnlyWhereNothingElseIs) {
  // Builds an img tag whose src may carry a size suffix after ".jpg". For example, img("s1",
  // "_110x110.jpg") ends in "s1_!!22.jpg_110x110.jpg".
  const auto img = [](const std::string& name, const std::string& size = "") {
    return "<img src=\"https://img.alicdn.com/imgextra/i1/22/O1CN01" + name + "_!!22.jpg" + size +
           "\">";
  };
  // The same address without any suffix, which is how itemPictures must return it.
  const auto pic = [](const std::string& name) {
    return "https://img.alicdn.com/imgextra/i1/22/O1CN01" + name + "_!!22.jpg";
  };
  // Choice thumbnails, added after the slider in the first two cases and expected last there.
  const std::string sku = "<div class=\"sku-thumbs\">" + img("s1", "_110x110.jpg") + "</div>";
  // In the first case, the duplicate slide b and the slick-cloned a are skipped, leaving a and b
  // from the real slides. In the second, the carousel is ignored because J_UlThumb marks a
  // gallery. In the third, only the slider outside desc-content and J_TModule counts. In the
  // fourth, the slide inside the link to another host is skipped.
  const struct {
    const char* name;
    std::string page;
    std::vector<std::string> expected;
  } cases[] = {
      {"a swiper with loop copies before the choices",
       "<div class=\"swiper-wrapper\"><div class=\"swiper-slide swiper-slide-duplicate\">" +
           img("b") + "</div><div class=\"swiper-slide\">" + img("a") +
           "</div><div class=\"swiper-slide\">" + img("b") + "</div>" +
           "<div class=\"slick-slide slick-cloned\">" + img("a") + "</div></div>" + sku,
       {pic("a"), pic("b"), pic("s1")}},
      {"a page with its own gallery: its carousel is a banner",
       "<div class=\"shop-carousel\">" + img("banner") + "</div><ul id=\"J_UlThumb\"><li>" +
           img("a", "_50x50.jpg") + "</li></ul>" + sku,
       {pic("a"), pic("s1")}},
      {"a slider in the description or a shop's module is theirs",
       "<div class=\"mui-slider\">" + img("a") + "</div><div class=\"desc-content\">" +
           "<div class=\"desc-slider\">" + img("d1") + "</div></div>" +
           "<div class=\"J_TModule\" data-widgetid=\"7\"><div class=\"slider\">" + img("m1") +
           "</div></div>",
       {pic("a")}},
      {"a slide that leads away is a promotion",
       "<div class=\"swiper\"><a href=\"https://shop22.m.taobao.com\">" + img("promo") + "</a>" +
           img("a") + "</div>",
       {pic("a")}},
  };
  // Only the address of each candidate is compared, in order, with an h5 item page as the base.
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const PictureCandidate& picture :
         itemPictures(c.page, "https://h5.m.taobao.com/awp/core/detail.htm?id=520000000001"))
      found.push_back(picture.address);
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

// The mobile host becomes item.taobao.com with scheme and port kept and only the id carried over.
// spm and sid are dropped, and a.m.taobao.com takes the id from "i52.htm". The result is "" when
// the id is missing or the path form differs ("i52.html5"). It is also "" for Tmall, the desktop
// host, a host merely followed by ".example", a missing or non-http scheme, or a port that is
// empty or not all digits.
TEST(TaobaoH5Address, GivesWayToTheDesktopPageBySchemeAndPort) {
  for (const auto& [mobile, desktop] : std::vector<std::pair<Text, Text>>{
           {"https://h5.m.taobao.com/awp/core/detail.htm?id=52&spm=a",
            "https://item.taobao.com/item.htm?id=52"},
           {"https://main.m.taobao.com/security-h5-detail/home?id=52",
            "https://item.taobao.com/item.htm?id=52"},
           {"http://m.intl.taobao.com:8080/detail/detail.html?id=52",
            "http://item.taobao.com:8080/item.htm?id=52"},
           {"https://a.m.taobao.com/i52.htm?sid=x", "https://item.taobao.com/item.htm?id=52"},
           {"https://a.m.taobao.com/i52.html5", ""},
           {"https://a.m.taobao.com/i.htm", ""},
           {"https://h5.m.taobao.com/awp/core/detail.htm", ""},
           {"https://detail.m.tmall.com/item.htm?id=52", ""},
           {"https://item.taobao.com/item.htm?id=52", ""},
           {"https://m.taobao.com.example/item.htm?id=52", ""},
           {"https://evil.m.taobao.com.example/item.htm?id=52", ""},
           {"h5.m.taobao.com/awp/core/detail.htm?id=52", ""},
           {"ftp://h5.m.taobao.com/awp/core/detail.htm?id=52", ""},
           {"https://h5.m.taobao.com:80x/awp/core/detail.htm?id=52", ""},
           {"https://h5.m.taobao.com:/awp/core/detail.htm?id=52", ""},
       })
    EXPECT_EQ(desktopPageInstead(mobile), desktop) << mobile;
  // desktopItemAddress gives the same desktop address for the a.m.taobao.com path form.
  EXPECT_EQ(desktopItemAddress("https://a.m.taobao.com/i52.htm"),
            "https://item.taobao.com/item.htm?id=52");
}

}  // namespace
}  // namespace taotu::test
