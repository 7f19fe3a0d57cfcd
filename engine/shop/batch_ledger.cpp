/*
 * Keeps per-item state for a batch behind one mutex: started_ and settled_ flags, the set of hosts
 * that refused, and the tally. A runner calls mayStart before asking for an item's page and ended
 * when the item finishes, and stopRest settles what never started. Each item is counted in the
 * tally once, when it first becomes settled.
 */
#include "engine/shop/batch_ledger.h"

#include "engine/saved_page.h"
#include "engine/shop/item_key.h"
#include "engine/todays/document_text.h"

namespace taotu {

// A saved page's key comes from its text, with the saved file's path standing as its address; an
// unreadable or oversize page yields an empty key, so that item is never archived.
Text itemKeyOfRequest(const Text& address) {
  const Text saved = savedPagePath(address);
  if (saved.empty()) return itemKeyOfAddress(address);
  const Bytes page = readSavedPage(saved);
  return page.empty() ? Text() : itemKeyOfPage(documentText(page).text, saved);
}

BatchLedger::BatchLedger(std::vector<BatchItem> items, DownloadArchive* archive,
                         bool stopRefusingHosts)
    : items_(std::move(items)),
      started_(items_.size(), false),
      settled_(items_.size(), false),
      archive_(archive),
      stopRefusingHosts_(stopRefusingHosts) {}

bool BatchLedger::mayStart(size_t i, const std::function<void(ItemEnd)>& skipped) {
  ItemEnd end;
  {
    std::lock_guard lock(mutex_);
    if (settled_[i] || started_[i]) return false;
    const BatchItem& item = items_[i];
    if (archive_ && !item.key.empty() && archive_->holds(item.key))
      end = ItemEnd::Archived;
    else if (refusedHosts_.contains(hostOfAddress(item.address)))
      end = ItemEnd::NotStarted;
    else
      return started_[i] = true;
    settled_[i] = true;
    tally_.add(end);
  }
  // The callback runs after the lock is released, so it may call tally() without blocking on the
  // non-recursive mutex.
  if (skipped) skipped(end);
  return false;
}

BatchLedger::Heard BatchLedger::ended(size_t i, ItemEnd end) {
  std::lock_guard lock(mutex_);
  Heard heard;
  // A second end for the same item is ignored and reports the default Heard: recorded true, no
  // host stopped.
  if (settled_[i]) return heard;
  settled_[i] = true;
  tally_.add(end);
  const BatchItem& item = items_[i];
  // Recorded only now that the item's folder is complete: a kill before this line leaves
  // the item to be done again, never skipped half done.
  if (end == ItemEnd::Done && archive_ && !item.key.empty())
    heard.recorded = archive_->record(item.key);
  const std::string host = hostOfAddress(item.address);
  if (end == ItemEnd::Refused && stopRefusingHosts_ && !host.empty() &&
      refusedHosts_.insert(host).second) {
    heard.hostStopped = true;
    heard.host = host;
    // This item was settled above, hence the 1: with two more unsettled items on the host, notDone
    // is 3.
    heard.notDone = 1 + notDoneOf(host);
  }
  return heard;
}

int BatchLedger::notDoneOf(const std::string& host) const {
  int count = 0;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!settled_[i] && hostOfAddress(items_[i].address) == host) ++count;
  return count;
}

void BatchLedger::stopRest() {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (!settled_[i] && !started_[i]) {
      settled_[i] = true;
      tally_.add(ItemEnd::NotStarted);
    }
}

BatchTally BatchLedger::tally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

}  // namespace taotu
