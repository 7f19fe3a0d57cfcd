#include "shell/batch_jobs.h"

#include "engine/dispatch.h"
#include "services/retry.h"
#include "shell/main_window.h"

namespace taotu {
namespace {

// The controls a batch's job reads, answered from the item; what it writes goes nowhere: the
// table shows the item's state from the job's report instead.
class ItemForm final : public MainForm {
 public:
  ItemForm(Text address, Text saveFolder)
      : address_(std::move(address)), saveFolder_(std::move(saveFolder)) {}
  Text readText(Control box) override {
    return box == Control::ItemUrlBox      ? address_
           : box == Control::SaveFolderBox ? saveFolder_
                                           : Text();
  }
  void setText(Control, const Text&) override {}
  void appendText(Control, const Text&) override {}
  void setCaption(Control, const Text&) override {}
  void setDisabled(Control, bool) override {}
  bool isTicked(Control option) override {
    return option == Control::PageImagesOption || option == Control::SmartSortingOption ||
           option == Control::TodaysPagesOption;
  }
  int readPosition(Control) override { return position_; }
  void setPosition(Control, int position) override { position_ = position; }
  bool isVisible(Control) override { return true; }
  void setVisible(Control, bool) override {}

 private:
  Text address_, saveFolder_;
  int position_ = 0;
};

}  // namespace

BatchDialogJobs windowBatchJobs(const Text& cookiesFile) {
  BatchDialogJobs jobs;
  jobs.runItem = [cookiesFile](const BatchItem& item, const Text& saveFolder,
                               const std::function<void(const ItemProgress&)>& told) {
    ItemForm form(item.address, saveFolder);
    ItemProgress progress;
    bool stopped = false, refused = false, documentFailed = false;
    JobSettings settings{.parallel = usualParallel, .cookiesFile = cookiesFile};
    settings.retries = 2;
    settings.report.found = [&](PageStage, int count) {
      progress.found += count;
      told(progress);
    };
    settings.report.picture = [&](const PictureEvent& event) {
      if (event.document) {
        documentFailed = documentFailed || event.outcome == PictureOutcome::Failed;
        return;
      }
      if (event.outcome == PictureOutcome::Failed) ++progress.failed;
      if (event.outcome == PictureOutcome::Stored || event.outcome == PictureOutcome::Existing)
        ++progress.done;
      told(progress);
    };
    settings.stopped = [&](JobStop stop, const Text& message) {
      stopped = true;
      refused = isHostRefusal(stop, message);
    };
    const Platform platform{.showMessageBox = [](const Text&) {},
                            .startWorker = [](std::function<void()> job) { job(); }};
    if (dispatchDownload(form, platform, settings) == JobKind::None) return ItemEnd::Failed;
    if (refused) return ItemEnd::Refused;
    return stopped || documentFailed || progress.failed > 0 ? ItemEnd::Failed : ItemEnd::Done;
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
