// Runs a batch's items one after another through its ledger: an item skipped before its page
// is asked for when the ledger says so, the host's wait taken, the job run, its end heard.
// The loop both faces run a shop's batch with.
#pragma once

#include <functional>

#include "engine/shop/batch_ledger.h"
#include "engine/shop/host_pacing.h"

namespace taotu {

struct BatchRunHooks {
  // The item is not run: the archive holds it, its host refused, or a stop came while it
  // waited for its host (ItemEnd says which).
  std::function<void(size_t item, ItemEnd why)> skipped{};
  // Runs the item's job to its end and says how it ended.
  std::function<ItemEnd(size_t item)> run{};
  // The item's end as the ledger heard it: whether it was recorded, whether its host stopped.
  std::function<void(size_t item, const BatchLedger::Heard& heard)> heard{};
  // Asked before each item (and after each wait): true starts no more items.
  std::function<bool()> stopping{};
};

// Every item in order; once stopping says so, or an item ends as DiskRefused, the items left
// count as not started.
void runItemsInTurn(BatchLedger& ledger, HostPacing& pacing, const BatchRunHooks& hooks);

}  // namespace taotu
