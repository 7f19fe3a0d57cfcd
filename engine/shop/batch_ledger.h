// What a batch of items keeps across them: which to skip before their page is asked for (the
// archive holds them, or their host has refused a page), what to record when one ends, and
// the tally. Both faces run their batches through one.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/shop/batch_tally.h"
#include "services/download_archive.h"

namespace taotu {

struct BatchItem {
  Text address;
  Text key;  // itemKeyOfRequest's; empty: never archived
};

// The key of an address the user gives: an item page's (itemKeyOfAddress), or a saved page's
// read from the page (itemKeyOfPage); empty for a picture or another site's page.
Text itemKeyOfRequest(const Text& address);

class BatchLedger {
 public:
  // archive may be null (no archive); it must outlive the ledger. Without stopRefusingHosts a
  // refusal stops its item alone, as a batch of addresses has always gone on.
  BatchLedger(std::vector<BatchItem> items, DownloadArchive* archive,
              bool stopRefusingHosts = true);

  const std::vector<BatchItem>& items() const { return items_; }

  // Before item i's page is asked for: whether it runs. An item the archive holds ends as
  // Archived, one whose host has refused as NotStarted (both counted here, and told to
  // `skipped`); any thread.
  bool mayStart(size_t i, const std::function<void(ItemEnd)>& skipped = {});
  // Item i ended so. Done records its key in the archive (false when that write failed).
  // Refused stops its host: hostStopped is true the first time, when the host's items that
  // are not done yet (this one included) are counted in notDone.
  struct Heard {
    bool recorded = true;
    bool hostStopped = false;
    std::string host;
    int notDone = 0;
  };
  Heard ended(size_t i, ItemEnd end);
  // The batch is stopped: the items not started yet count as NotStarted; those running still
  // end as they end.
  void stopRest();

  BatchTally tally() const;

 private:
  int notDoneOf(const std::string& host) const;

  std::vector<BatchItem> items_;
  std::vector<bool> started_;
  std::vector<bool> settled_;  // counted in the tally
  DownloadArchive* archive_;
  bool stopRefusingHosts_;
  mutable std::mutex mutex_;
  std::set<std::string> refusedHosts_;
  BatchTally tally_;
};

}  // namespace taotu
