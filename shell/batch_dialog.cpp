/*
 * Runs a batch of item downloads from a dialog. The addresses come from the text box, from list
 * files appended to it, and from a shop listing page. start() copies the inputs and hands them to
 * a detached thread, which builds the item list, reads the listing and runs items one at a time
 * through runItemsInTurn and its hooks. The thread changes no widget itself: each update is queued
 * to the UI thread through post, and it is dropped once the dialog is gone. Shared holds the stop
 * flag: stop() and the destructor set it, which cuts pacing waits short and makes the stopping
 * hook answer true. batchEnded clears running_ and offers 继续 when items were left undone.
 */
#include "shell/batch_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "engine/shop/batch_run.h"
#include "shell/window_form.h"

namespace taotu {

// Joined to the save folder with a backslash when the batch opens its DownloadArchive.
const char* const batchArchiveName = ".taotu-archive.txt";

// The stop the dialog asks for, and the batch's waits, which a stop cuts short.
struct BatchDialog::Shared {
  std::mutex mutex;
  std::condition_variable woken;
  bool stopping = false;

  // The flag is set on the UI thread and read on the batch thread, so it is read under the mutex.
  bool stopped() {
    std::lock_guard lock(mutex);
    return stopping;
  }
  // Returns after the given seconds, or as soon as stopping is set and notified. If stopping is
  // already true, the predicate ends the wait at once.
  void sleep(double seconds) {
    std::unique_lock lock(mutex);
    woken.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
  }
};

namespace {

QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The failed count shows only for Failed and DiskRefused. NotStarted, and any value the switch
// does not list, fall through to the not-started text.
QString endText(ItemEnd end, int failed) {
  switch (end) {
    case ItemEnd::Done:
      return u("完成");
    case ItemEnd::Failed:
      return u("失败 %1").arg(failed);
    case ItemEnd::DiskRefused:
      return u("失败 %1（磁盘无法写入）").arg(failed);
    case ItemEnd::Refused:
      return u("被拒绝");
    case ItemEnd::Archived:
      return u("跳过（已下载过）");
    case ItemEnd::NotStarted:
      break;
  }
  return u("跳过（未开始）");
}

// Runs on the UI thread once the dialog's event loop comes to it, if the dialog is there.
template <class Call>
void post(const QPointer<BatchDialog>& dialog, Call call) {
  // The call is queued on qApp rather than on the dialog, so the queueing itself never touches a
  // destroyed object. The QPointer is checked only when the call runs on the UI thread.
  QMetaObject::invokeMethod(
      qApp,
      [dialog, call = std::move(call)] {
        if (dialog) call(*dialog);
      },
      Qt::QueuedConnection);
}

}  // namespace

// Both callbacks are only stored here; start() calls them when a batch begins.
BatchDialog::BatchDialog(QWidget* parent, std::function<Text()> saveFolder,
                         std::function<BatchDialogJobs()> jobs)
    : QDialog(parent), saveFolder_(std::move(saveFolder)), jobs_(std::move(jobs)) {
  setWindowTitle(u("批量下载"));
  setObjectName(u("批量下载"));
  addressesBox_ = new QPlainTextEdit(this);
  addressesBox_->setObjectName("addresses");
  addressesBox_->setPlaceholderText(u("宝贝链接或保存的网页，一行一个"));
  auto* loadButton = new QPushButton(u("打开列表文件…"), this);
  loadButton->setObjectName("loadList");
  shopPageBox_ = new QLineEdit(this);
  shopPageBox_->setObjectName("shopPage");
  shopPageBox_->setPlaceholderText(u("店铺的宝贝列表页：网址或保存的网页"));
  pagesBox_ = new QSpinBox(this);
  pagesBox_->setObjectName("pages");
  pagesBox_->setRange(1, 1000);
  waitBox_ = new QDoubleSpinBox(this);
  waitBox_->setObjectName("wait");
  waitBox_->setRange(0, 3600);
  waitBox_->setSuffix(u(" 秒"));
  randomWaitBox_ = new QCheckBox(u("随机（0.5～1.5倍）"), this);
  randomWaitBox_->setObjectName("randomWait");
  // Column 2 is the state column that setState, addItems and batchEnded read and write.
  table_ = new QTableWidget(0, 3, this);
  table_->setObjectName("items");
  table_->setHorizontalHeaderLabels({u("地址"), u("编号"), u("状态")});
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("progress");
  summary_ = new QLabel(this);
  summary_->setObjectName("summary");
  summary_->setWordWrap(true);
  startButton_ = new QPushButton(u("开始"), this);
  startButton_->setObjectName("start");
  stopButton_ = new QPushButton(u("停止"), this);
  stopButton_->setObjectName("stop");
  // Stop stays disabled until start() runs.
  stopButton_->setEnabled(false);

  auto* form = new QFormLayout;
  auto* addresses = new QHBoxLayout;
  addresses->addWidget(addressesBox_);
  addresses->addWidget(loadButton, 0, Qt::AlignTop);
  form->addRow(u("宝贝链接："), addresses);
  auto* shop = new QHBoxLayout;
  shop->addWidget(shopPageBox_);
  shop->addWidget(new QLabel(u("页数："), this));
  shop->addWidget(pagesBox_);
  form->addRow(u("店铺页面："), shop);
  auto* wait = new QHBoxLayout;
  wait->addWidget(waitBox_);
  wait->addWidget(randomWaitBox_);
  form->addRow(u("宝贝页间隔："), wait);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bar_);
  buttons->addWidget(startButton_);
  buttons->addWidget(stopButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(table_);
  layout->addWidget(summary_);
  layout->addLayout(buttons);
  resize(720, 520);

  connect(loadButton, &QPushButton::clicked, this, &BatchDialog::loadListFile);
  connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
  connect(stopButton_, &QPushButton::clicked, this, &BatchDialog::stop);
}

BatchDialog::~BatchDialog() {
  // A batch still running ends with the item it is on; it finds the dialog gone.
  if (shared_) {
    // The flag is set under the lock so that a wait_for in progress sees its predicate come true
    // when notified.
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->woken.notify_all();
  }
}

void BatchDialog::loadListFile() {
  const QString file = QFileDialog::getOpenFileName(this, u("打开列表文件"));
  QFile list(file);
  // A cancelled file dialog gives an empty name, and an unreadable file returns quietly, leaving
  // the box as it was.
  if (file.isEmpty() || !list.open(QIODevice::ReadOnly)) return;
  // A list saved on a Chinese Windows is GBK; anything that is not UTF-8 is read so.
  const QByteArray bytes = list.readAll();
  // fromUtf8 replaces invalid byte sequences with U+FFFD. Finding that character sends the raw
  // bytes through bytesToText instead.
  const QString utf8 = QString::fromUtf8(bytes);
  const QString text = (utf8.contains(QChar::ReplacementCharacter)
                            ? toQString(bytesToText(Bytes(bytes.begin(), bytes.end())))
                            : utf8)
                           .trimmed();
  // Appended, so loading several files adds their lines together.
  if (!text.isEmpty()) addressesBox_->appendPlainText(text);
}

bool BatchDialog::start() {
  if (running_) return false;
  std::vector<Text> addresses;
  for (const QString& line : addressesBox_->toPlainText().split('\n')) {
    const QString address = line.trimmed();
    // Blank lines and lines starting with '#' after trimming are skipped. For example, "  # shop
    // A" is trimmed to "# shop A" and left out.
    if (!address.isEmpty() && !address.startsWith('#')) addresses.push_back(fromQString(address));
  }
  const Text shopPage = fromQString(shopPageBox_->text().trimmed());
  // With nothing to run, it returns false and leaves every widget and field untouched.
  if (addresses.empty() && shopPage.empty()) return false;
  // Asked on the UI thread now. The thread gets copies of the folder, the pacing and the jobs.
  const Text folder = saveFolder_();
  const PacingChoice pacing{.waitSeconds = waitBox_->value(),
                            .random = randomWaitBox_->isChecked()};
  const int pages = pagesBox_->value();

  running_ = true;
  settled_ = 0;
  table_->setRowCount(0);
  // A range of 0..1 holds until addItems sets one step per item.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  summary_->setText(shopPage.empty() ? QString() : u("正在读取店铺页面…"));
  startButton_->setEnabled(false);
  stopButton_->setEnabled(true);
  // A fresh Shared for each batch, so an earlier stop does not carry over. A thread still ending
  // keeps its own pointer to the old one.
  shared_ = std::make_shared<Shared>();

  std::thread([dialog = QPointer<BatchDialog>(this), shared = shared_, jobs = jobs_(), addresses,
               shopPage, pages, pacing, folder] {
    std::vector<BatchItem> items;
    // The keys drop listing items that repeat an address already given or an earlier listing item.
    // For example, if an address has key K and the listing yields K again, the second one is not
    // added. Repeated addresses are not checked against each other, and empty keys are never
    // recorded.
    std::set<Text> keys;
    for (const Text& address : addresses) {
      items.push_back({address, itemKeyOfRequest(address)});
      if (!items.back().key.empty()) keys.insert(items.back().key);
    }
    QString notes;
    if (!shopPage.empty()) {
      const ListingRead read = jobs.readListing(shopPage, pages);
      for (const ListedItem& item : read.items)
        if (keys.insert(item.key).second) items.push_back({item.address, item.key});
      if (!read.problem.empty()) notes += toQString(read.problem) + '\n';
    }
    // Rows are filled before any item runs, so a row index equals an item index in every later
    // post.
    post(dialog, [items](BatchDialog& d) { d.addItems(items); });

    DownloadArchive archive(concatText(folder, "\\", batchArchiveName));
    if (!archive.isOpen()) notes += u("无法打开保存目录中的下载记录，完成的宝贝不会记下\n");
    // When the archive did not open, the ledger gets no archive and nothing is recorded.
    BatchLedger ledger(items, archive.isOpen() ? &archive : nullptr);
    // Pacing waits go through Shared::sleep, so a stop ends a wait early.
    HostPacing hostPacing(pacing, {.now = realWaitClock().now,
                                   .sleep = [shared](double seconds) { shared->sleep(seconds); }});
    // These carry the run hook's result to the heard hook. Only this thread reads and writes them.
    ItemEnd lastEnd = ItemEnd::Done;
    int lastFailed = 0;
    BatchRunHooks hooks;
    hooks.skipped = [&](size_t i, ItemEnd why) {
      post(dialog, [i, why](BatchDialog& d) { d.itemEnded(static_cast<int>(i), why, 0); });
    };
    hooks.run = [&](size_t i) {
      const int row = static_cast<int>(i);
      post(dialog, [row](BatchDialog& d) { d.setState(row, u("下载中")); });
      lastFailed = 0;
      // Each progress report updates lastFailed and queues the done/found counts to the item's
      // row.
      lastEnd = jobs.runItem(items[i], folder, [&, row](const ItemProgress& progress) {
        lastFailed = progress.failed;
        post(dialog, [row, progress](BatchDialog& d) {
          d.setState(row, u("下载中 %1/%2").arg(progress.done).arg(progress.found));
        });
      });
      return lastEnd;
    };
    hooks.heard = [&](size_t i, const BatchLedger::Heard& heard) {
      const int row = static_cast<int>(i);
      // The end and failed count are copied now, before the next item overwrites them.
      post(dialog, [row, end = lastEnd, failed = lastFailed](BatchDialog& d) {
        d.itemEnded(row, end, failed);
      });
      // Notes build up through the batch and are shown in the summary when it ends.
      if (heard.hostStopped)
        notes += u("%1 拒绝了宝贝页面，本次不再向它请求，还有%2个宝贝未下载：请在浏览器中登录或通过"
                   "验证后重新导入Cookies文件，再点“开始”继续\n")
                     .arg(QString::fromStdString(heard.host))
                     .arg(heard.notDone);
    };
    hooks.stopping = [shared] { return shared->stopped(); };
    runItemsInTurn(ledger, hostPacing, hooks);
    // The tally and the notes are copied into the last queued call.
    post(dialog, [tally = ledger.tally(), notes](BatchDialog& d) { d.batchEnded(tally, notes); });
  }).detach();
  // Returns once the thread is started, not when the batch ends.
  return true;
}

void BatchDialog::stop() {
  // Does nothing when no batch is running.
  if (!running_ || !shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->woken.notify_all();
  // Start stays disabled until batchEnded re-enables it.
  stopButton_->setEnabled(false);
}

void BatchDialog::addItems(std::vector<BatchItem> items) {
  table_->setRowCount(static_cast<int>(items.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    table_->setItem(row, 0, new QTableWidgetItem(toQString(items[row].address)));
    table_->setItem(row, 1, new QTableWidgetItem(toQString(items[row].key)));
    table_->setItem(row, 2, new QTableWidgetItem(u("等待")));
  }
  // An empty batch still gets a range of 0..1, so the bar is never zero-wide.
  bar_->setRange(0, std::max(1, table_->rowCount()));
  summary_->clear();
}

void BatchDialog::setState(int row, const QString& state) {
  // A row with no cell is ignored.
  if (QTableWidgetItem* cell = table_->item(row, 2)) cell->setText(state);
}

void BatchDialog::itemEnded(int row, ItemEnd end, int failed) {
  setState(row, endText(end, failed));
  // settled_ counts the items ended or skipped in this batch.
  bar_->setValue(++settled_);
}

void BatchDialog::batchEnded(const BatchTally& tally, const QString& notes) {
  // Rows never reached, for instance after a stop, read as not started. Every row has a state cell
  // from addItems.
  for (int row = 0; row < table_->rowCount(); ++row)
    if (table_->item(row, 2)->text() == u("等待")) setState(row, endText(ItemEnd::NotStarted, 0));
  // The bar is filled even when the batch stopped early.
  bar_->setValue(bar_->maximum());
  summary_->setText(notes + toQString(batchSummaryLine(tally)));
  running_ = false;
  // For example, a tally with 2 not started, 0 failed and 0 refused labels the button 继续.
  startButton_->setText(tally.notStarted + tally.failed + tally.refused > 0 ? u("继续")
                                                                            : u("开始"));
  startButton_->setEnabled(true);
  stopButton_->setEnabled(false);
}

}  // namespace taotu
