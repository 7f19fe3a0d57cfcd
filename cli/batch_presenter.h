// What taotu-cli makes of a batch: which items start (the archive, a refusing host, the waits
// between one host's pages), and each item told in turn on the terminal and in the report,
// then recorded in the ledger.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/item_presenter.h"
#include "cli/run_report.h"
#include "engine/batch.h"
#include "engine/shop/batch_ledger.h"
#include "engine/shop/host_pacing.h"

namespace taotu {

class BatchPresenter final : public BatchEvents {
 public:
  // The requests are the ledger's items, in its order.
  BatchPresenter(const std::vector<JobRequest>& requests, Console& console, RunReport& report,
                 BatchLedger& ledger, HostPacing& pacing, std::string archiveFile);

  bool mayStart(size_t index) override;
  JobEvents& itemEvents(size_t index) override;
  void itemBegins(size_t index) override;
  void itemEnds(size_t index, JobKind kind) override;
  void itemSkipped(size_t index) override;

 private:
  const std::vector<JobRequest>& requests_;
  Console& console_;
  RunReport& report_;
  BatchLedger& ledger_;
  HostPacing& pacing_;
  std::string archiveFile_;
  ItemPresenter item_;
  std::vector<ItemEnd> skipped_;           // why each skipped item was
  std::atomic<bool> diskRefused_ = false;  // an item's write was refused by the disk
};

}  // namespace taotu
