// 批量下载: pasted addresses and a shop's listing run in order with each item's state in the
// table; the archive kept hidden in the save folder, so that a second start goes on where a
// stopped one ended; a refusing host asked no more; a stop cutting a long wait short. The
// items' jobs are stand-ins here: what the dialog does with their ends is what is tested.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include <QTextBrowser>

#include "services/encoding.h"
#include "shell/batch_dialog.h"
#include "shell/batch_jobs.h"
#include "shell/window_form.h"
#include "tests/support/test_server.h"

using namespace taotu;

// Each slot builds its own dialog over a fresh temporary save folder, so no archive carries over
// from one test to the next.
class BatchDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void itemsRunInOrderWithTheirStates();
  void aSecondStartGoesOnWhereAStoppedOneEnded();
  void aStopCutsAWaitShort();
  void theAdvertLinkOpensItAndItsJobsDownload();
};

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese texts expected from the table and the
// summary compare with what the widgets hold.
QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The items' jobs: each address's end decided by the test, every call noted.
struct StandIn {
  // Guards ran, which runItem appends to while taken() may read it from the test.
  std::mutex mutex;
  std::vector<std::string> ran;
  // Each test sets this before starting; runItem calls it for every address, and an unset
  // std::function would throw std::bad_function_call.
  std::function<ItemEnd(const std::string&)> endOf;
  // Returns a copy made under the lock, so the test can compare it while an item may still be
  // appending.
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return ran;
  }
  // The factory captures this, so the StandIn must outlive the dialog; the listing is copied into
  // the factory and given back on every call.
  std::function<BatchDialogJobs()> jobs(std::vector<ListedItem> listed = {}) {
    return [this, listed] { return made(listed); };
  }
  // runItem notes the address, reports 1 of 2 found, then asks endOf and reports the end: Done
  // gives done 2, Failed gives done 1 with failed 1, Refused gives done 1 with failed 0.
  // readListing ignores the shop address and returns the fixed listing with the page count it was
  // asked for.
  BatchDialogJobs made(const std::vector<ListedItem>& listed) {
    return {.runItem =
                [this](const BatchItem& item, const Text&,
                       const std::function<void(const ItemProgress&)>& progress) {
                  {
                    std::lock_guard lock(mutex);
                    ran.push_back(item.address);
                  }
                  // While endOf is still holding the item, this first report is what the table
                  // shows as 下载中 1/2.
                  progress({.done = 1, .found = 2});
                  const ItemEnd end = endOf(item.address);
                  progress({.done = end == ItemEnd::Done ? 2 : 1,
                            .found = 2,
                            .failed = end == ItemEnd::Failed ? 1 : 0});
                  return end;
                },
            .readListing = [listed](
                               const Text&,
                               int pages) { return ListingRead{.items = listed, .pages = pages}; }};
  }
};

// Reads column 2 of every row of the table named items; it assumes that the table and each of
// those cells exist.
QStringList states(const BatchDialog& dialog) {
  auto* table = dialog.findChild<QTableWidget*>("items");
  QStringList all;
  for (int row = 0; row < table->rowCount(); ++row) all << table->item(row, 2)->text();
  return all;
}

// Reads the whole archive file from the save folder; a file that has not been written yet reads as
// an empty string.
std::string archiveIn(const QTemporaryDir& folder) {
  std::ifstream in((folder.path() + "/" + batchArchiveName).toStdString());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::function<Text()> folderOf(const QTemporaryDir& folder) {
  return [path = fromQString(folder.path())] { return path; };
}

}  // namespace

// Of the pasted lines, the blank one and the one starting with # give no item, and the spaced one
// is trimmed, which leaves five addresses. The listing repeats id=1 and adds offer 6, so only
// offer 6 becomes a sixth row.
void BatchDialogTest::itemsRunInOrderWithTheirStates() {
  QTemporaryDir folder;
  StandIn standIn;
  // The end is chosen by the address's tail: id=2 fails, id=3 is refused, and every other address
  // is done.
  standIn.endOf = [](const std::string& address) {
    if (address.ends_with("id=2")) return ItemEnd::Failed;
    if (address.ends_with("id=3")) return ItemEnd::Refused;
    return ItemEnd::Done;
  };
  BatchDialog dialog(nullptr, folderOf(folder),
                     standIn.jobs({{"https://item.taobao.com/item.htm?id=1", "taobao 1"},
                                   {"https://detail.1688.com/offer/6.html", "1688 6"}}));
  dialog.show();
  dialog.findChild<QPlainTextEdit*>("addresses")
      ->setPlainText(
          "https://item.taobao.com/item.htm?id=1\n\n# a note\n"
          "https://item.taobao.com/item.htm?id=2\n https://item.taobao.com/item.htm?id=3 \n"
          "https://item.taobao.com/item.htm?id=4\nhttps://detail.1688.com/offer/5.html\n");
  dialog.findChild<QLineEdit*>("shopPage")->setText("https://shop1.taobao.com/search.htm");
  QTest::mouseClick(dialog.findChild<QPushButton*>("start"), Qt::LeftButton);
  // Waits in the event loop until the whole batch, listing included, has run.
  QTRY_VERIFY(!dialog.running());

  // The listing's first item was given already; its second comes after the addresses.
  QCOMPARE(states(dialog), QStringList({u("完成"), u("失败 1"), u("被拒绝"), u("跳过（未开始）"),
                                        u("完成"), u("完成")}));
  // id=4 is never run: once its host refused id=3, that host is asked no more, while the offers'
  // host still is.
  QCOMPARE(standIn.taken(),
           (std::vector<std::string>{
               "https://item.taobao.com/item.htm?id=1", "https://item.taobao.com/item.htm?id=2",
               "https://item.taobao.com/item.htm?id=3", "https://detail.1688.com/offer/5.html",
               "https://detail.1688.com/offer/6.html"}));
  auto* table = dialog.findChild<QTableWidget*>("items");
  // Column 1 of a listed item's row holds the name the listing gave it.
  QCOMPARE(table->item(5, 1)->text(), u("1688 6"));
  const QString summary = dialog.findChild<QLabel*>("summary")->text();
  QVERIFY2(summary.contains(u("item.taobao.com 拒绝了宝贝页面")), qPrintable(summary));
  // Six rows: 3 done (id=1, offer 5, offer 6), 1 failed (id=2), 1 refused (id=3), 0 found in the
  // archive, and 1 not downloaded (id=4).
  QVERIFY2(
      summary.endsWith(u("共6个宝贝：完成3个，有失败1个，被拒绝1个，记录中已有0个，未下载1个")),
      qPrintable(summary));
  // Only items that ended Done are recorded, one key per line in run order; the failed and refused
  // items are left out.
  QCOMPARE(archiveIn(folder), std::string("taobao 1\n1688 5\n1688 6\n"));
  QCOMPARE(dialog.findChild<QPushButton*>("start")->text(), u("继续"));
}

void BatchDialogTest::aSecondStartGoesOnWhereAStoppedOneEnded() {
  QTemporaryDir folder;
  StandIn standIn;
  // Keeps id=2's job spinning in 5 ms sleeps until it is released, so the stop lands while that
  // item runs.
  std::atomic<bool> held{true};
  standIn.endOf = [&held](const std::string& address) {
    while (address.ends_with("id=2") && held)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ItemEnd::Done;
  };
  BatchDialog dialog(nullptr, folderOf(folder), standIn.jobs());
  dialog.show();
  dialog.findChild<QPlainTextEdit*>("addresses")
      ->setPlainText(
          "https://item.taobao.com/item.htm?id=1\nhttps://item.taobao.com/item.htm?id=2\n"
          "https://item.taobao.com/item.htm?id=3\n");
  // start reports whether a batch began; a second call while one is running is turned away.
  QVERIFY(dialog.start());
  QVERIFY(!dialog.start());  // one batch at a time
  // Row 1 showing id=2's first progress report proves that its job is under way and held.
  QTRY_COMPARE(states(dialog).value(1), u("下载中 1/2"));
  // The stop is pressed first and the hold released after it, so the running item finishes on its
  // own as Done and only id=3 is left unstarted.
  QTest::mouseClick(dialog.findChild<QPushButton*>("stop"), Qt::LeftButton);
  held = false;  // the item running ends as it ends
  QTRY_VERIFY(!dialog.running());
  QCOMPARE(states(dialog), QStringList({u("完成"), u("完成"), u("跳过（未开始）")}));
  // Both finished items are recorded even though the batch was stopped.
  QCOMPARE(archiveIn(folder), std::string("taobao 1\ntaobao 2\n"));

  // The same addresses run again: the archive's two keys make those rows skipped, so only id=3
  // runs, and the call count reaches three.
  QTest::mouseClick(dialog.findChild<QPushButton*>("start"), Qt::LeftButton);
  QTRY_VERIFY(!dialog.running());
  QCOMPARE(states(dialog), QStringList({u("跳过（已下载过）"), u("跳过（已下载过）"), u("完成")}));
  QCOMPARE(standIn.taken().size(), size_t{3});
  QCOMPARE(archiveIn(folder), std::string("taobao 1\ntaobao 2\ntaobao 3\n"));
  QVERIFY(dialog.findChild<QLabel*>("summary")->text().endsWith(
      u("共3个宝贝：完成1个，有失败0个，被拒绝0个，记录中已有2个")));
}

// The wait is set to 3600, far beyond the 5000 ms the dialog gets to stop, so the batch can end in
// time only if the stop breaks into the wait after the first item.
void BatchDialogTest::aStopCutsAWaitShort() {
  QTemporaryDir folder;
  StandIn standIn;
  standIn.endOf = [](const std::string&) { return ItemEnd::Done; };
  BatchDialog dialog(nullptr, folderOf(folder), standIn.jobs());
  dialog.show();
  dialog.findChild<QDoubleSpinBox*>("wait")->setValue(3600);
  dialog.findChild<QPlainTextEdit*>("addresses")
      ->setPlainText(
          "https://item.taobao.com/item.htm?id=1\nhttps://item.taobao.com/item.htm?id=2\n");
  QVERIFY(dialog.start());
  // Stops once the first item is done, while the dialog is between the two items.
  QTRY_COMPARE(states(dialog).value(0), u("完成"));
  dialog.stop();
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 5000);
  QCOMPARE(states(dialog), QStringList({u("完成"), u("跳过（未开始）")}));
  QCOMPARE(standIn.taken().size(), size_t{1});
}

// The window's own link opens the dialog; its real jobs fetch a page of today and its
// picture into the window's save folder, and a second start finds nothing to fetch.
void BatchDialogTest::theAdvertLinkOpensItAndItsJobsDownload() {
  QTemporaryDir folder;
  taotu::test::TestServer server;
  const std::string host = server.url("").substr(7);
  server.on("/item.htm?id=77",
            {.body = "<html><script>var g_config = {itemId: \"77\", idata: {item: {auctionImages: "
                     "[\"//" +
                     host + "/imgextra/i1/TB77a_!!1.jpg\"]}}};</script></html>"});
  server.on("/imgextra/i1/TB77a_!!1.jpg", {.body = "picture 77"});
  MainWindow window;
  WindowForm form(window);
  form.setText(Control::SaveFolderBox, fromQString(folder.path()));
  // Ties the advert panel's link to the dialog; the form's save folder is where the dialog's real
  // jobs save.
  bindBatchDialog(window, form);
  window.show();
  // Emits the panel's anchorClicked with the taotu:batch address, just as a click on the link
  // would.
  emit window.advertPanel->anchorClicked(QUrl("taotu:batch"));
  auto* dialog = window.findChild<BatchDialog*>();
  QVERIFY(dialog && dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), u("批量下载"));
  QVERIFY(window.advertPanel->toHtml().contains("taotu:batch"));

  dialog->findChild<QPlainTextEdit*>("addresses")
      ->setPlainText(QString::fromStdString(server.url("/item.htm?id=77")));
  QVERIFY(dialog->start());
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 20000);
  QCOMPARE(states(*dialog), QStringList({u("完成")}));
  // The picture is saved as 1.jpg in a folder named after the item's id, inside the save folder.
  QFile picture(folder.path() + u("/77_柯岫淘图/主图及属性图/1.jpg"));
  QVERIFY(picture.open(QIODevice::ReadOnly));
  QCOMPARE(picture.readAll(), QByteArray("picture 77"));
  // Not a marketplace's address: no key, nothing recorded; the picture is there already.
  QVERIFY(dialog->start());
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 20000);
  QCOMPARE(states(*dialog), QStringList({u("完成")}));
  QCOMPARE(server.count("/imgextra/i1/TB77a_!!1.jpg"), 1);
  // A second press of the link shows the same dialog.
  emit window.advertPanel->anchorClicked(QUrl("taotu:batch"));
  // There is still only one BatchDialog child, because the link reuses the dialog it made.
  QCOMPARE(window.findChildren<BatchDialog*>().size(), qsizetype{1});
}

QTEST_MAIN(BatchDialogTest)
#include "batch_dialog_test.moc"
