// What a page job tells its face when it ends: the pictures stored, already there and failed,
// and whether the original rules found no picture in an item page they had.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/engine/job_harness.h"

namespace taotu {

void PrintTo(const JobTally& t, std::ostream* out) {
  *out << "{stored " << t.stored << ", existing " << t.existing << ", failed " << t.failed
       << (t.noItemPicture ? ", no item picture" : "")
       << (t.noItemPictureSaid ? ", no item picture said}" : "}");
}

namespace test {
namespace {

struct Ended {
  int calls = 0;
  JobTally tally;
};

FormListeners tellingTo(Ended& ended) {
  FormListeners settings;
  settings.ended = [&ended](const JobTally& tally) {
    ++ended.calls;
    ended.tally = tally;
  };
  return settings;
}

TEST(JobTally, CountsWhatIsNewThenWhatWasThere) {
  Site site;
  site.serveItem({"/item.htm?id=5201314"});
  site.server.on("/img/sku.jpg", Reply{.status = 404, .body = "gone"});
  TempFolder save;
  Ended first, second;
  RecordingForm one, two;
  runPageJob(prepare(one, site.server.url("/item.htm?id=5201314"), save), {}, tellingTo(first));
  runPageJob(prepare(two, site.server.url("/item.htm?id=5201314"), save), {}, tellingTo(second));
  EXPECT_EQ(first.calls, 1);
  // Every link walked is stored, found there already or failed. The original rules number
  // each style sheet's pictures from 1 again, so a first run finds names taken too; and on
  // the second run every link finds its name taken, the failed one's as well, since the item's
  // pictures are named by the count of files written.
  const auto linksOf = [](const RecordingForm& form) {
    const Text log = form.text(Control::ImageUrlLog);
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  };
  EXPECT_EQ(first.tally.stored, 21);
  EXPECT_EQ(first.tally.failed, 1);
  EXPECT_EQ(first.tally.stored + first.tally.existing + first.tally.failed, linksOf(one));
  const int links = linksOf(two);
  EXPECT_EQ(second.tally, (JobTally{.existing = links}));
  EXPECT_EQ(tallyStatusText(second.tally),
            concatText("没有新文件：", intToText(links), "个已存在"));
  EXPECT_EQ(tallyStatusText(first.tally), "");
}

TEST(JobTally, SaysWhenTheOriginalRulesFindNoPictureInAPageTheyHad) {
  Site site;
  site.server.on("/item.htm?id=6", Reply{.body = "<img src=\"//img.alicdn.com/imgextra/i1/"
                                                 "O1CN01ab.jpg_q50.jpg\">"});
  // Today's rules would fetch that picture from its own host: they get a page without one.
  site.server.on("/item.htm?id=8", Reply{.body = "<html><body>item</body></html>"});
  const struct {
    const char* name;
    std::string address;
    bool todays;
    bool pageImages;
    bool noItemPicture;
  } cases[] = {
      {"today's page, original rules", site.server.url("/item.htm?id=6"), false, true, true},
      {"today's rules", site.server.url("/item.htm?id=8"), true, true, false},
      {"no page at all", closedOrigin() + "/item.htm?id=6", false, true, false},
      {"the page's pictures not asked for", site.server.url("/item.htm?id=6"), false, false, false},
  };
  for (const auto& c : cases) {
    TempFolder save;
    RecordingForm form;
    prepare(form, c.address, save).tick(Control::PageImagesOption, c.pageImages);
    Ended ended;
    runPageJob(form, {.todaysPages = c.todays}, tellingTo(ended));
    EXPECT_EQ(ended.calls, 1) << c.name;
    EXPECT_EQ(ended.tally.noItemPicture, c.noItemPicture) << c.name;
    // Today's rules say it in their own words, which the status label keeps.
    EXPECT_EQ(ended.tally.noItemPictureSaid, c.todays) << c.name;
    if (c.todays) {
      EXPECT_EQ(tallyStatusText(ended.tally), "") << c.name;
    }
    EXPECT_EQ(ended.tally.stored + ended.tally.existing + ended.tally.failed, 0) << c.name;
  }
  EXPECT_EQ(tallyStatusText({.noItemPicture = true}), "没有找到图片：请勾选“新版页面”后再试");
  EXPECT_EQ(tallyStatusText({}), "没有找到图片");
}

// A page the marketplace refuses ends the job before its stages: the refusal is what the
// user reads, and no tally follows it.
TEST(JobTally, NoneAfterARefusedPage) {
  Site site;
  site.server.on("/item.htm?id=7", Reply{.body = fixture("refused_slider.html")});
  TempFolder save;
  RecordingForm form;
  Ended ended;
  runPageJob(prepare(form, site.server.url("/item.htm?id=7"), save), {.todaysPages = true},
             tellingTo(ended));
  EXPECT_EQ(ended.calls, 0);
}

}  // namespace
}  // namespace test
}  // namespace taotu
