/*
 * taotu-cli's answers to the batch runner's questions about each item. mayStart decides whether an
 * item is asked for, itemBegins and itemEnds frame it in the report and on the console, and
 * itemSkipped reports an item that never started. One ItemPresenter serves every index and is
 * reset in itemBegins, so its hostRefused and diskRefused flags describe the item just ended. A
 * disk refusal seen in itemEnds sets diskRefused_, which turns away each item mayStart is asked
 * about later; skipped_ carries each skip's reason from mayStart to itemSkipped.
 */
#include "cli/batch_presenter.h"

#include "cli/shop_batch.h"
#include "engine/dispatch.h"
#include "engine/saved_page.h"
#include "services/encoding.h"

namespace taotu {

BatchPresenter::BatchPresenter(const std::vector<JobRequest>& requests, Console& console,
                               RunReport& report, BatchLedger& ledger, HostPacing& pacing,
                               std::string archiveFile)
    : requests_(requests),
      console_(console),
      report_(report),
      ledger_(ledger),
      pacing_(pacing),
      archiveFile_(std::move(archiveFile)),
      item_(console, report),
      skipped_(requests.size(), ItemEnd::NotStarted) {}

bool BatchPresenter::mayStart(size_t index) {
  // Every item writes to the same save folder: once the disk has refused one, none starts.
  if (diskRefused_) {
    // The ledger records the item as never started, while skipped_ keeps DiskRefused so that
    // itemSkipped reports the disk as the reason.
    ledger_.ended(index, ItemEnd::NotStarted);
    skipped_[index] = ItemEnd::DiskRefused;
    return false;
  }
  // Skipped before its page is asked for: the archive holds it, or its host has refused.
  if (!ledger_.mayStart(index, [&](ItemEnd why) { skipped_[index] = why; })) return false;
  // Only an item that will start waits here, for the pause between pages asked of its ledger
  // address's host.
  pacing_.pace(ledger_.items()[index].address);
  return true;
}

JobEvents& BatchPresenter::itemEvents(size_t) {
  return item_;
}

void BatchPresenter::itemBegins(size_t index) {
  const Text& address = requests_[index].choices.address;
  // The report calls the item today's when the request asks for today's pages or its address names
  // a saved page.
  const bool todays = requests_[index].settings.todaysPages || namesSavedPage(address);
  report_.begin(static_cast<int>(index) + 1, textToUtf8(ledger_.items()[index].address));
  report_.started(todays ? "todays" : "original");
  item_.begin();
}

void BatchPresenter::itemEnds(size_t index, JobKind kind) {
  switch (kind) {
    case JobKind::None:
      console_.showMessage(noAddressMessage);
      report_.started("");
      report_.refused();
      break;
    case JobKind::SingleImage:
      report_.started("picture");
      break;
    case JobKind::Page:
      break;
  }
  console_.endJob();
  report_.end();
  // Host refusal ranks over disk refusal, which ranks over the report's status: a job stopped by a
  // refused page counts as Refused even if a write failed too; only a status of 0 makes Done.
  const ItemEnd end = item_.hostRefused()         ? ItemEnd::Refused
                      : item_.diskRefused()       ? ItemEnd::DiskRefused
                      : report_.itemStatus() == 0 ? ItemEnd::Done
                                                  : ItemEnd::Failed;
  if (end == ItemEnd::DiskRefused) diskRefused_ = true;
  // The ledger answers whether it could record the end and whether this end stopped the item's
  // host; each is said on standard error.
  const BatchLedger::Heard heard = ledger_.ended(index, end);
  if (!heard.recorded)
    console_.errorLine("taotu-cli: cannot write to the download archive " + archiveFile_);
  if (heard.hostStopped) console_.errorLine("taotu-cli: " + hostStoppedLine(heard, archiveFile_));
}

void BatchPresenter::itemSkipped(size_t index) {
  const BatchItem& item = ledger_.items()[index];
  report_.skipped(textToUtf8(item.address), item.key, skipped_[index]);
}

}  // namespace taotu
