#include "engine/shop/batch_run.h"

namespace taotu {

void runItemsInTurn(BatchLedger& ledger, HostPacing& pacing, const BatchRunHooks& hooks) {
  const auto stopping = [&hooks] { return hooks.stopping && hooks.stopping(); };
  for (size_t i = 0; i < ledger.items().size() && !stopping(); ++i) {
    const auto skipped = [&hooks, i](ItemEnd why) {
      if (hooks.skipped) hooks.skipped(i, why);
    };
    if (!ledger.mayStart(i, skipped)) continue;
    pacing.pace(ledger.items()[i].address);
    // A stop during the wait: the item counts as not started.
    if (stopping()) {
      ledger.ended(i, ItemEnd::NotStarted);
      skipped(ItemEnd::NotStarted);
      break;
    }
    const ItemEnd end = hooks.run(i);
    const BatchLedger::Heard heard = ledger.ended(i, end);
    if (hooks.heard) hooks.heard(i, heard);
    // What is left would write to the disk that refused.
    if (end == ItemEnd::DiskRefused) break;
  }
  ledger.stopRest();
}

}  // namespace taotu
