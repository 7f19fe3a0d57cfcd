/*
 * Builds the window's batch jobs and opens the batch dialog. runItem runs one page job per item
 * with fixed settings and the window's cookies file. Its ItemEvents adds the job's events up into
 * an ItemProgress passed to the told callback, then turns the job's stop into an ItemEnd.
 * readListing fetches the listing with a browser-shaped request and two retries. bindBatchDialog
 * reuses the window's one BatchDialog child, creating it on the first request.
 */
#include "shell/batch_jobs.h"

#include "engine/dispatch.h"
#include "services/retry.h"
#include "shell/main_window.h"

namespace taotu {
namespace {

// What the table shows of an item's job: its pictures counted as they are told, and how it
// ended.
class ItemEvents final : public JobEvents {
 public:
  // Keeps a reference to told, which must outlive these events; in runItem it is the lambda's
  // parameter.
  explicit ItemEvents(const std::function<void(const ItemProgress&)>& told) : told_(told) {}

  // Counts from every stage add up into one found total.
  void found(PageStage, int count) override {
    progress_.found += count;
    told_(progress_);
  }
  void picture(const PictureEvent& event) override {
    // Document events do not count as pictures, but one failure among them makes the item Failed.
    if (event.document) {
      documentFailed_ = documentFailed_ || event.outcome == PictureOutcome::Failed;
      return;
    }
    if (event.outcome == PictureOutcome::Failed) ++progress_.failed;
    if (event.outcome == PictureOutcome::Stored || event.outcome == PictureOutcome::Existing)
      ++progress_.done;
    told_(progress_);
  }
  void stopped(JobStop stop, const Text& message) override {
    stopped_ = true;
    refused_ = isHostRefusal(stop, message);
    disk_ = stop == JobStop::Disk;
  }

  // A refusal wins over a disk stop, which wins over other failures. For example, a disk stop with
  // 3 failed pictures ends as DiskRefused.
  ItemEnd end() const {
    if (refused_) return ItemEnd::Refused;
    if (disk_) return ItemEnd::DiskRefused;
    return stopped_ || documentFailed_ || progress_.failed > 0 ? ItemEnd::Failed : ItemEnd::Done;
  }

 private:
  const std::function<void(const ItemProgress&)>& told_;
  ItemProgress progress_;
  bool stopped_ = false, refused_ = false, disk_ = false, documentFailed_ = false;
};

}  // namespace

BatchDialogJobs windowBatchJobs(const Text& cookiesFile) {
  BatchDialogJobs jobs;
  jobs.runItem = [cookiesFile](const BatchItem& item, const Text& saveFolder,
                               const std::function<void(const ItemProgress&)>& told) {
    JobRequest request{
        .choices = {.address = item.address, .saveFolder = saveFolder},
        .settings = {.parallel = usualParallel, .todaysPages = true, .cookiesFile = cookiesFile}};
    request.settings.retries = 2;
    ItemEvents events(told);
    // When runJob reports JobKind::None, the item is Failed whatever the events recorded.
    if (runJob(request, events) == JobKind::None) return ItemEnd::Failed;
    return events.end();
  };
  jobs.readListing = [cookiesFile](const Text& address, int pages) {
    const RequestOptions options(RequestShape{.browser = true, .cookiesFile = cookiesFile});
    return readListing(
        address, pages,
        withRetries([options](const Text& page,
                              FetchKind kind) { return fetchAnswer(page, options, kind); },
                    2));
  };
  return jobs;
}

void bindBatchDialog(MainWindow& window, MainForm& form) {
  QObject::connect(&window, &MainWindow::batchRequested, &window, [&window, &form] {
    // The dialog is the window's child, so this finds the same one on every later request, and it
    // lives as long as the window.
    auto* dialog = window.findChild<BatchDialog*>();
    if (!dialog)
      dialog = new BatchDialog(
          &window, [&form] { return form.readText(Control::SaveFolderBox); },
          [&window] { return windowBatchJobs(window.cookiesFile); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
  });
}

}  // namespace taotu
