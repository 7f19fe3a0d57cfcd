// Start-up: the update check against a server on 127.0.0.1, the default save folder, the
// control skin; and the tray icon's events and the context menu.
#include <unistd.h>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <thread>

#include "form/form_jobs.h"
#include "shell/maker.h"
#include "shell/startup.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_server.h"

using namespace taotu;
using taotu::test::ShellFixture;
using taotu::test::TestServer;
using Calls = std::vector<std::string>;

// Each slot drives the window through a ShellFixture whose services record calls instead of
// reaching the desktop; the update cases ask a TestServer.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void updateCheck_data();
  void updateCheck();
  void updateCheckWithoutServer();
  void saveFolderFromArchiverFolder_data();
  void saveFolderFromArchiverFolder();
  void skinFramesControls();
  void trayEventTypes();
  void trayDoubleClickTogglesWindow();
  void trayMessageWhenAJobEndsOutOfSight();
  void menuEntries();
  void menuPopsUpAndRunsTheChosenEntry();
  void windowPressesAndLinks();
};

// The body is compared as text, not as a number: only the current version exactly, or an empty
// body, keeps quiet, so a trailing CRLF, 5.00 or an error page each make the check ask the user to
// update.
void StartupTest::updateCheck_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("asks");
  QTest::newRow("the current version") << 200 << QByteArray("5.0") << false;
  QTest::newRow("nothing") << 200 << QByteArray() << false;
  QTest::newRow("a line end after it") << 200 << QByteArray("5.0\r\n") << true;
  QTest::newRow("not a number compare") << 200 << QByteArray("5.00") << true;
  QTest::newRow("a newer version") << 200 << QByteArray("5.1") << true;
  QTest::newRow("an error page") << 404 << QByteArray("<html><body>Not Found</body></html>")
                                 << true;
}

// Each check fetches once; asking means a message box and then the download page being opened, in
// that order.
void StartupTest::updateCheck() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(bool, asks);
  TestServer server;
  server.on("/version.txt", {.status = status, .body = body.toStdString()});
  ShellFixture shell;
  checkForUpdate(server.url("/version.txt"), shell.services);
  QCOMPARE(server.count("/version.txt"), 1);
  Calls expected;
  if (asks) expected = {"message:请下载最新版本", std::string("open:") + maker::downloadPage};
  QCOMPARE(shell.recorder.taken(), expected);
}

// The server is destroyed at the end of this block, so nothing answers at its address; a failed
// check says nothing and opens nothing.
void StartupTest::updateCheckWithoutServer() {
  std::string address;
  {
    TestServer gone;
    address = gone.url("/version.txt");
  }
  ShellFixture shell;
  checkForUpdate(address, shell.services);
  QCOMPARE(shell.recorder.taken(), Calls{});
}

void StartupTest::saveFolderFromArchiverFolder_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<bool>("home");
  // The marker is matched case-sensitively: a folder named like Rar$EXa0.123 sends the default to
  // the home folder, while the lower-case form or any other name keeps the current folder.
  QTest::newRow("archiver's folder") << "Rar$EXa0.123" << true;
  QTest::newRow("lower case is not the marker") << "rar$EXa0.123" << false;
  QTest::newRow("an ordinary folder") << "宝贝图片" << false;
}

// chooseDefaultSaveFolder reads the process's current directory, so the test switches into the new
// folder and restores the old one before any check that could end the test.
void StartupTest::saveFolderFromArchiverFolder() {
  QFETCH(QString, folder);
  QFETCH(bool, home);
  QTemporaryDir root;
  const QString path = root.path() + "/" + folder;
  QVERIFY(QDir().mkpath(path));
  const QString before = QDir::currentPath();
  QVERIFY(QDir::setCurrent(path));
  ShellFixture shell;
  chooseDefaultSaveFolder(*shell.form);
  QDir::setCurrent(before);
  QCOMPARE(shell.window->saveFolderBox->text(), home ? QDir::homePath() : path);
}

// Skin 1 puts its colour and hover rules into the application-wide style sheet, which is cleared
// at the end so that later slots run unskinned.
void StartupTest::skinFramesControls() {
  applyControlSkin(1);
  QVERIFY(qApp->styleSheet().contains("rgb(123, 158, 189)"));
  QVERIFY(qApp->styleSheet().contains(":hover"));
  ShellFixture shell;
  QVERIFY(shell.showActive());  // the skin takes on every control without a fault
  qApp->setStyleSheet({});
}

// Trigger, DoubleClick and Context map to 1, 2 and 3; every other reason maps to 0.
void StartupTest::trayEventTypes() {
  QCOMPARE(trayEventType(QSystemTrayIcon::Trigger), 1);
  QCOMPARE(trayEventType(QSystemTrayIcon::DoubleClick), 2);
  QCOMPARE(trayEventType(QSystemTrayIcon::Context), 3);
  QCOMPARE(trayEventType(QSystemTrayIcon::MiddleClick), 0);
  QCOMPARE(trayEventType(QSystemTrayIcon::Unknown), 0);
}

// A single click (1) leaves the window as it is, while a double click (2) toggles it and brings it
// back where it was; none of these calls reaches the recorded services.
void StartupTest::trayDoubleClickTogglesWindow() {
  ShellFixture shell;
  QSystemTrayIcon* tray = addTrayIcon(*shell.window, *shell.form, shell.services);
  QCOMPARE(tray->toolTip(), QString::fromUtf8("柯岫淘宝图片搬家工具"));
  QVERIFY(!tray->icon().isNull());
  QCOMPARE(tray->icon().availableSizes().value(0), QSize(48, 48));
  QVERIFY(shell.showActive());
  const QPoint place = shell.window->pos();
  trayEvent(1, *shell.window, *shell.form, shell.services);
  QVERIFY(shell.window->isVisible());
  trayEvent(2, *shell.window, *shell.form, shell.services);
  QVERIFY(!shell.window->isVisible());
  trayEvent(1, *shell.window, *shell.form, shell.services);
  QVERIFY(!shell.window->isVisible());
  trayEvent(2, *shell.window, *shell.form, shell.services);
  QVERIFY(shell.window->isVisible());
  QCOMPARE(shell.window->pos(), place);
  QCOMPARE(shell.recorder.taken(), Calls{});
  // Once the window's closed signal fires, the tray icon is hidden.
  emit shell.window->closed();  // closing takes the icon away
  QVERIFY(!tray->isVisible());
}

void StartupTest::trayMessageWhenAJobEndsOutOfSight() {
  TestServer server;
  for (const char* target : {"/a.jpg", "/b.jpg", "/c.jpg"}) server.on(target, {.body = "picture"});
  QTemporaryDir save;
  ShellFixture shell;
  shell.form->setText(Control::SaveFolderBox, utf8ToText(save.path().toStdString()));
  // Jobs run for real on threads of their own; the tray's messages are recorded.
  std::vector<std::thread> workers;
  std::atomic<int> ended = 0;
  // Each job runs on a thread of its own and bumps ended when it returns, which is what the
  // download helper waits for.
  shell.services.platform.startWorker = [&](std::function<void()> job) {
    workers.emplace_back([&ended, job = std::move(job)] {
      job();
      ++ended;
    });
  };
  std::vector<std::pair<QString, QString>> messages;
  // The sink records, in order, each title and message that noticeJobEnds sends.
  noticeJobEnds(
      *shell.window, *shell.form, shell.services,
      [&](const QString& title, const QString& message) { messages.emplace_back(title, message); });
  QVERIFY(shell.showActive());

  // before sets the window's state; the download is then dispatched and waited for, and
  // processEvents delivers the notice the job posted from its thread before messages is read.
  const auto download = [&](const char* target, const std::function<void()>& before) {
    before();
    shell.form->setText(Control::ItemUrlBox, server.url(target));
    const int endedBefore = ended;
    dispatchDownload(*shell.form, shell.services.platform);
    QVERIFY(QTest::qWaitFor([&] { return ended > endedBefore; }, 20000));
    QCoreApplication::processEvents();  // the notice the job posted on its way out
  };
  const QString done = QString::fromUtf8("下载完成");
  const auto hide = [&] { shell.window->hide(); };
  // Shown normally: no message. Hidden: a message with the count. Hidden again over the same
  // picture: a message with an empty text, since this job counted no new file. Minimised: a
  // message again.
  const struct {
    const char* target;
    std::function<void()> before;
    std::vector<std::pair<QString, QString>> shown;
  } cases[] = {
      {"/a.jpg", [&] { shell.window->showNormal(); }, {}},
      {"/b.jpg", hide, {{done, QString::fromUtf8("新下载：1个文件")}}},
      // The picture exists: the label still shows the count before, but this job counted none.
      {"/b.jpg", hide, {{done, QString()}}},
      {"/c.jpg",
       [&] { shell.window->showMinimized(); },
       {{done, QString::fromUtf8("新下载：1个文件")}}},
  };
  for (const auto& c : cases) {
    download(c.target, c.before);
    QCOMPARE(messages, c.shown);
    messages.clear();
  }
  // The threads capture ended by reference, so they are joined before it goes out of scope.
  for (std::thread& worker : workers) worker.join();
}

// The menu has nine actions, two of them separators, and all of them are enabled, unchecked and
// without shortcuts.
void StartupTest::menuEntries() {
  ShellFixture shell;
  std::unique_ptr<QMenu> menu(buildContextMenu(shell.window.get()));
  QCOMPARE(menu->title(), QString::fromUtf8("右键菜单"));
  QStringList captions;
  for (QAction* action : menu->actions()) {
    QVERIFY(action->isEnabled());
    QVERIFY(!action->isChecked());
    QVERIFY(action->shortcut().isEmpty());
    captions << (action->isSeparator() ? QString("-") : action->text());
  }
  QCOMPARE(captions,
           (QStringList{"打开作者淘宝店", "收藏作者淘宝店", "淘宝导购中心", "-", "打开官方网站",
                        "下载新版本", maker::partnerCaption, "-", "关闭程序"}));
  // Running entries 1 to 8 opens six pages, because entries 4 and 8 are the separators and do
  // nothing; entry 9 is kept for the close below.
  for (int entry = 1; entry <= 8; ++entry) runMenuEntry(entry, *shell.window, shell.services);
  const std::string open = "open:";
  QCOMPARE(shell.recorder.taken(),
           (Calls{open + maker::shopPage, open + maker::favouritesPage, open + maker::guideSite,
                  open + maker::makerSite, open + maker::releasePage, open + maker::partnerPage}));
  // "关闭程序" closes the window once the current event is done.
  QSignalSpy closed(shell.window.get(), &MainWindow::closed);
  QVERIFY(shell.showActive());
  // The close is queued: there is no closed signal yet, and one arrives after the event loop
  // turns.
  runMenuEntry(9, *shell.window, shell.services);
  QCOMPARE(closed.count(), 0);
  QTRY_COMPARE(closed.count(), 1);
  QVERIFY(!shell.window->isVisible());
}

// popUpContextMenu blocks while the menu is up, so a timer queued before it picks the fifth
// action, 打开官方网站 at index 4, and presses Return.
void StartupTest::menuPopsUpAndRunsTheChosenEntry() {
  ShellFixture shell;
  QVERIFY(shell.showActive());
  for (MenuStyle style : {MenuStyle::Window, MenuStyle::Tray}) {
    QCursor::setPos(400, 300);
    QPoint shownAt;
    int entries = 0;
    // Choose "打开官方网站" from the menu while it is up.
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // If no popup is up yet, the timer gives up and the check on entries below fails.
      if (!menu) return;
      shownAt = menu->pos();
      entries = menu->actions().size();
      menu->setActiveAction(menu->actions().at(4));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    popUpContextMenu(style, *shell.window, shell.services);
    QCOMPARE(entries, 9);
    // The window style places the menu 3 pixels right of and below the cursor, so 400,300 gives
    // 403,303; the tray style's position is not checked.
    if (style == MenuStyle::Window) QCOMPARE(shownAt, QPoint(403, 303));
    QCOMPARE(shell.recorder.taken(), Calls{std::string("open:") + maker::makerSite});
  }
  // Dismissed: nothing runs, and the window stays.
  QTimer::singleShot(50, [] {
    if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
  });
  popUpContextMenu(MenuStyle::Tray, *shell.window, shell.services);
  QCOMPARE(shell.recorder.taken(), Calls{});
  QVERIFY(shell.window->isVisible());
}

void StartupTest::windowPressesAndLinks() {
  ShellFixture shell;
  bindMenus(*shell.window, shell.services);
  QVERIFY(shell.showActive());
  // The bound menu would pop up and wait: count the requests instead.
  QObject::disconnect(shell.window.get(), &MainWindow::contextMenuRequested, nullptr, nullptr);
  QSignalSpy menus(shell.window.get(), &MainWindow::contextMenuRequested);
  QTest::mousePress(shell.window.get(), Qt::RightButton, {}, QPoint(40, 340));  // background
  QTest::mousePress(shell.window->communityLabel, Qt::LeftButton);
  QTest::mousePress(shell.window->communityLabel, Qt::RightButton);
  QTest::mousePress(shell.window->downloadButton, Qt::RightButton);
  // Of the four presses, exactly two ask for the context menu.
  QCOMPARE(menus.count(), 2);
  shell.form->setText(Control::StatusLabel, utf8ToText("新下载：3个文件"));
  QTest::mousePress(shell.window->statusLabel, Qt::LeftButton);
  auto* shopLink = shell.window->findChild<QLabel*>(QString::fromUtf8("超级链接框1"));
  emit shopLink->linkActivated(maker::favouritesPage);
  const std::string favourites = std::string("open:") + maker::favouritesPage;
  // Between the presses and the shop link's activation, the favourites page is opened twice and
  // nothing else is called.
  QCOMPARE(shell.recorder.taken(), (Calls{favourites, favourites}));
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
