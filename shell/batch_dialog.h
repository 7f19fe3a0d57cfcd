// 批量下载: the window's batch of items. The seller pastes addresses (one a line), loads a
// list file or gives a shop's listing page; the table shows each item's state as the batch
// runs; it can be stopped and gone on with, the archive in the save folder keeping what is
// done, so that a second start goes on where the first stopped.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "engine/shop/batch_ledger.h"
#include "engine/shop/listing_read.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace taotu {

// An item's pictures as its job goes: stored or already there, of those found; failed.
struct ItemProgress {
  int done = 0;
  int found = 0;
  int failed = 0;
};

// What the dialog runs its batch with: the seams tests replace.
struct BatchDialogJobs {
  // Runs one item's job to its end, on the batch's thread, telling its progress.
  std::function<ItemEnd(const BatchItem& item, const Text& saveFolder,
                        const std::function<void(const ItemProgress&)>& progress)>
      runItem;
  // Reads a shop's listing over up to `pages` pages.
  std::function<ListingRead(const Text& address, int pages)> readListing;
};

// The archive's name in the save folder: hidden, so that it stays out of the seller's way.
extern const char* const batchArchiveName;

class BatchDialog : public QDialog {
  Q_OBJECT

 public:
  // saveFolder: where the window saves (a Text path); jobs: what runs the items (with the
  // window's cookies of the moment). Both are asked on the UI thread when a batch starts.
  BatchDialog(QWidget* parent, std::function<Text()> saveFolder,
              std::function<BatchDialogJobs()> jobs);
  ~BatchDialog() override;

  // Starts the batch (or goes on with it after a stop); false when there is nothing to do or
  // a batch is running.
  bool start();
  // Starts no more items; the one running ends as it ends.
  void stop();
  bool running() const { return running_; }

 private:
  struct Shared;
  void addItems(std::vector<BatchItem> items);
  void setState(int row, const QString& state);
  void itemEnded(int row, ItemEnd end, int failed);
  void batchEnded(const BatchTally& tally, const QString& notes);
  void loadListFile();

  std::function<Text()> saveFolder_;
  std::function<BatchDialogJobs()> jobs_;
  std::shared_ptr<Shared> shared_;  // what the batch's thread shares with the dialog
  bool running_ = false;
  int settled_ = 0;

  QPlainTextEdit* addressesBox_;
  QLineEdit* shopPageBox_;
  QSpinBox* pagesBox_;
  QDoubleSpinBox* waitBox_;
  QCheckBox* randomWaitBox_;
  QTableWidget* table_;
  QProgressBar* bar_;
  QLabel* summary_;
  QPushButton* startButton_;
  QPushButton* stopButton_;
};

}  // namespace taotu
