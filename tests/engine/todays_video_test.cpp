// The item's videos in today's rules: those its page names, in page order, each once however
// it is named, stored in "宝贝视频" by position, streamed with no bound on their size; left out
// when the job is told to.
#include <gtest/gtest.h>

#include "engine/todays/item_videos.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// The play-address path under which the page's two videos are served; isVideoAddress accepts this
// form.
const std::string kPlay = "/play/u/2200/p/1/e/6/t/1/";
const std::string kFolder = "700000000001_柯岫淘图";

TEST(TodaysVideo, TheItemsVideosInPageOrderOnceEach) {
  // The page text is only parsed here, so the origin's port is never contacted.
  const Text page = withServer(fixture("todays/video.html"), "http://127.0.0.1:8");
  EXPECT_EQ(itemVideos(page, "http://127.0.0.1:8/item.htm"),
            (TextList{"http://127.0.0.1:8" + kPlay + "300000000001.mp4",
                      "http://127.0.0.1:8" + kPlay + "300000000002.mp4"}));
  // A video address is one whose path ends in ".mp4" in any case, with the query and fragment
  // ignored; "2.mp4.jpg", ".m3u8" and a bare "mp4" segment do not count.
  for (const auto& [address, video] : std::vector<std::pair<Text, bool>>{
           {"https://cloud.video.taobao.com/play/u/1/p/1/e/6/t/1/2.mp4", true},
           {"https://a.cn/v/2.MP4?auth_key=1#t=3", true},
           {"https://a.cn/v/2.mp4.jpg", false},
           {"https://a.cn/v/2.m3u8", false},
           {"https://a.cn/mp4", false},
       })
    EXPECT_EQ(isVideoAddress(address), video) << address;
}

class TodaysVideoJob : public ::testing::TestWithParam<int> {};

// There are three main pictures, the video's cover stored as 3.jpg; with videos, the two videos
// are named 1.mp4 and 2.mp4 by position.
std::map<Text, std::string> expectedTree(bool videos) {
  std::map<Text, std::string> tree{
      {kFolder, "<folder>"},
      {kFolder + "/主图及属性图", "<folder>"},
      {kFolder + "/主图及属性图/1.jpg", pictureBytes("/imgextra/i1/2200/O1CN01vMain1_!!2200.jpg")},
      {kFolder + "/主图及属性图/2.jpg", pictureBytes("/imgextra/i2/2200/O1CN01vMain2_!!2200.jpg")},
      {kFolder + "/主图及属性图/3.jpg", pictureBytes("/imgextra/i3/2200/O1CN01vCover_!!2200.jpg")},
  };
  if (videos) {
    tree[kFolder + "/宝贝视频"] = "<folder>";
    tree[kFolder + "/宝贝视频/1.mp4"] = pictureBytes(kPlay + "300000000001.mp4");
    tree[kFolder + "/宝贝视频/2.mp4"] = pictureBytes(kPlay + "300000000002.mp4");
  }
  return tree;
}

// The requests are sorted because with six transfers they arrive in no fixed order.
std::vector<std::string> videoRequests(const JobRun& run) {
  std::vector<std::string> videos;
  for (const std::string& target : run.requests)
    if (isVideoAddress(target)) videos.push_back(target);
  std::sort(videos.begin(), videos.end());
  return videos;
}

// The shop's promo, the description's video and another item's video are also served, so a request
// for any of them would show up in videoRequests.
Site& servedVideoPage(Site& site) {
  site.server.on("/item.htm",
                 Reply{.body = withServer(fixture("todays/video.html"), site.origin())});
  site.pictures({"/imgextra/i1/2200/O1CN01vMain1_!!2200.jpg",
                 "/imgextra/i2/2200/O1CN01vMain2_!!2200.jpg",
                 "/imgextra/i3/2200/O1CN01vCover_!!2200.jpg", kPlay + "300000000001.mp4",
                 kPlay + "300000000002.mp4", "/shop/promo.mp4", "/desc/desc.mp4",
                 "/play/u/9/p/1/e/6/t/1/399999999999.mp4"});
  return site;
}

TEST_P(TodaysVideoJob, AVideoNamedThreeWaysIsStoredOnceAndASecondRunFetchesNone) {
  Site site;
  servedVideoPage(site);
  TempFolder save;
  const Text address = site.origin() + "/item.htm";
  const JobRun first = runTodays(site, save, address, {.parallel = GetParam(), .videos = true});
  EXPECT_EQ(first.tree, expectedTree(true));
  EXPECT_EQ(videoRequests(first),
            (std::vector<std::string>{kPlay + "300000000001.mp4", kPlay + "300000000002.mp4"}));
  EXPECT_NE(
      first.log.find(summaryLine("主图及属性图", 3, 3, 0, 0) + summaryLine("宝贝视频", 2, 2, 0, 0)),
      Text::npos)
      << first.log;
  EXPECT_TRUE(first.stops.empty());

  const JobRun second = runTodays(site, save, address, {.parallel = GetParam(), .videos = true});
  EXPECT_EQ(second.tree, first.tree);
  // The second run asks only for the page, since every picture and video is already stored.
  EXPECT_EQ(second.requests, std::vector<std::string>{"/item.htm"});
  EXPECT_NE(second.log.find(summaryLine("宝贝视频", 2, 0, 2, 0)), Text::npos) << second.log;
}

TEST_P(TodaysVideoJob, LeftOutVideosAreNeitherFetchedNorGivenAFolder) {
  Site site;
  servedVideoPage(site);
  TempFolder save;
  // Without .videos the videos are left out.
  const JobRun run = runTodays(site, save, site.origin() + "/item.htm", {.parallel = GetParam()});
  EXPECT_EQ(run.tree, expectedTree(false));
  EXPECT_EQ(videoRequests(run), std::vector<std::string>{});
  EXPECT_EQ(run.log.find("宝贝视频"), Text::npos);
}

TEST_P(TodaysVideoJob, AFailedVideoKeepsItsNameFreeAndALargeOneIsStoredWhole) {
  // Far beyond the pictures' bound, which still holds for a picture.
  const FetchLimits saved = fetchLimits();
  FetchLimits limits = saved;
  limits.maxBodyBytes = 4096;
  setFetchLimits(limits);
  Site site;
  servedVideoPage(site);
  const std::string large(3 << 20, 'v');
  // The first video fails, yet the second is still stored as 2.mp4, leaving 1.mp4 free.
  site.server.on(kPlay + "300000000001.mp4", Reply{.status = 404, .body = "gone"});
  site.server.on(kPlay + "300000000002.mp4", Reply{.body = large});
  site.server.on("/imgextra/i2/2200/O1CN01vMain2_!!2200.jpg",
                 Reply{.body = std::string(8192, 'p')});
  TempFolder save;
  const Text address = site.origin() + "/item.htm";
  const JobRun first = runTodays(site, save, address, {.parallel = GetParam(), .videos = true});
  setFetchLimits(saved);
  std::map<Text, std::string> expected = expectedTree(true);
  expected.erase(kFolder + "/宝贝视频/1.mp4");
  expected.erase(kFolder + "/主图及属性图/2.jpg");
  expected[kFolder + "/宝贝视频/2.mp4"] = large;
  EXPECT_EQ(first.tree, expected);
  EXPECT_NE(first.log.find(summaryLine("宝贝视频", 2, 1, 0, 1)), Text::npos) << first.log;

  // Once the first video is served, the second run fetches only that video and stores it under its
  // kept name.
  site.pictures({kPlay + "300000000001.mp4"});
  const JobRun second = runTodays(site, save, address, {.parallel = GetParam(), .videos = true});
  EXPECT_EQ(second.tree.at(kFolder + "/宝贝视频/1.mp4"), pictureBytes(kPlay + "300000000001.mp4"));
  EXPECT_EQ(videoRequests(second), std::vector<std::string>{kPlay + "300000000001.mp4"});
}

INSTANTIATE_TEST_SUITE_P(Transfers, TodaysVideoJob, ::testing::Values(1, 6));

}  // namespace
}  // namespace taotu::test
