// How each item of a batch ended, counted, and the line that closes the batch: the same
// words in taotu-cli and the window.
#pragma once

#include "engine/job_settings.h"
#include "engine/refusal.h"
#include "services/text.h"

namespace taotu {

enum class ItemEnd {
  Done,         // every picture and document stored or already there: recorded in the archive
  Failed,       // something did not arrive or could not be written; a later run tries again
  Refused,      // its page was refused (login, slider, deny): its host is asked no more
  Archived,     // the archive held it: its page was not asked for
  NotStarted,   // its host had refused an earlier page, or the batch was stopped
  DiskRefused,  // the disk refused a write (full, not allowed, read-only): counted as failed,
                // and no later item is started, every item writing to the same save folder
};

struct BatchTally {
  int done = 0, failed = 0, refused = 0, archived = 0, notStarted = 0;
  void add(ItemEnd end);
  int total() const { return done + failed + refused + archived + notStarted; }
  bool operator==(const BatchTally&) const = default;
};

// Whether a job's stop is the marketplace refusing the item page (as against a page that did
// not arrive, could not be read or held no picture of the item): what stops its host.
bool isHostRefusal(JobStop stop, const Text& message);

// "共12个宝贝：完成10个，有失败1个，被拒绝1个，记录中已有0个", and "，未下载N个" when some
// were not started.
Text batchSummaryLine(const BatchTally& tally);

}  // namespace taotu
