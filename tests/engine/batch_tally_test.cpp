// The batch's closing line, and which stops are the marketplace refusing the page.
#include "engine/shop/batch_tally.h"

#include <gtest/gtest.h>

namespace taotu {
namespace {

// After the first four ends, the line gives the total of 4 and each kind's count, with the
// archived count shown even at zero. The not-started part appears only once NotStarted ends are
// added, raising the total to 7.
TEST(BatchTally, ClosingLineCountsEveryItemOnce) {
  BatchTally tally;
  for (ItemEnd end : {ItemEnd::Done, ItemEnd::Done, ItemEnd::Failed, ItemEnd::Refused})
    tally.add(end);
  EXPECT_EQ(batchSummaryLine(tally), "共4个宝贝：完成2个，有失败1个，被拒绝1个，记录中已有0个");
  tally.add(ItemEnd::Archived);
  tally.add(ItemEnd::NotStarted);
  tally.add(ItemEnd::NotStarted);
  EXPECT_EQ(batchSummaryLine(tally),
            "共7个宝贝：完成2个，有失败1个，被拒绝1个，记录中已有1个，未下载2个");
}

// Only a Refused stop carrying one of the three refusalMessage texts counts as the host refusing.
// A Refused stop with the unfetched-page message does not, and neither does a refusal text under
// another stop kind.
TEST(BatchTally, OnlyTheMarketplacesRefusalStopsTheHost) {
  EXPECT_TRUE(isHostRefusal(JobStop::Refused, refusalMessage(Refusal::Login)));
  EXPECT_TRUE(isHostRefusal(JobStop::Refused, refusalMessage(Refusal::Check)));
  EXPECT_TRUE(isHostRefusal(JobStop::Refused, refusalMessage(Refusal::Deny)));
  EXPECT_FALSE(isHostRefusal(JobStop::Refused, unfetchedPageMessage("https://item.taobao.com/")));
  EXPECT_FALSE(isHostRefusal(JobStop::NoItemPictures, refusalMessage(Refusal::Login)));
  EXPECT_FALSE(isHostRefusal(JobStop::UnreadablePage, "x"));
}

}  // namespace
}  // namespace taotu
