/*
 * Counts item ends, tells a host refusal from other refused stops, and builds the line that closes
 * a batch.
 */
#include "engine/shop/batch_tally.h"

namespace taotu {

void BatchTally::add(ItemEnd end) {
  switch (end) {
    case ItemEnd::Done:
      ++done;
      break;
    case ItemEnd::Failed:
    // DiskRefused has no counter of its own, so it adds to failed and total() still sums every
    // end.
    case ItemEnd::DiskRefused:
      ++failed;
      break;
    case ItemEnd::Refused:
      ++refused;
      break;
    case ItemEnd::Archived:
      ++archived;
      break;
    case ItemEnd::NotStarted:
      ++notStarted;
      break;
  }
}

bool isHostRefusal(JobStop stop, const Text& message) {
  // A page that did not arrive stops the job as a refusal does, in words of its own.
  if (stop != JobStop::Refused) return false;
  // Only the three refusal messages mark a host refusal; a Refused stop with any other message
  // returns false.
  for (Refusal refusal : {Refusal::Login, Refusal::Check, Refusal::Deny})
    if (message == refusalMessage(refusal)) return true;
  return false;
}

Text batchSummaryLine(const BatchTally& tally) {
  Text line =
      concatText("共", intToText(tally.total()), "个宝贝：完成", intToText(tally.done),
                 "个，有失败", intToText(tally.failed), "个，被拒绝", intToText(tally.refused),
                 "个，记录中已有", intToText(tally.archived), "个");
  if (tally.notStarted > 0) line = concatText(line, "，未下载", intToText(tally.notStarted), "个");
  return line;
}

}  // namespace taotu
