// The window's side of today's item pages: the option and the cookies button in their
// places, a cookies file chosen for the run, and a saved page dropped onto the window.
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <thread>

#include "engine/refusal.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_server.h"

using namespace taotu;
using taotu::test::ShellFixture;
using taotu::test::TestServer;
using taotu::test::WindowWithJobs;
using Calls = std::vector<std::string>;

class TodaysPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void newControlsFitTheFreeSpace();
  void optionIsReadThroughTheForm();
  void choosingACookiesFile_data();
  void choosingACookiesFile();
  void cookiesFileLastsUntilForgotten();
  void droppedSavedPage_data();
  void droppedSavedPage();
  void refusedPageIsSaidInWords();
  void cookiesGoOnlyWithTodaysRequests();
  void droppedPageIsDownloaded();
};

namespace {

void writeFile(const QString& path, const char* content) {
  std::ofstream(path.toStdString(), std::ios::binary) << content;
}

const char* const oneCookie =
    "# Netscape HTTP Cookie File\n.taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\tabc\n";

// Drags the data onto the widget and lets it go there, as a file manager does: whether the
// widget under it took the drop.
bool dropOn(QWidget* target, const QMimeData& dragged) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

void TodaysPagesTest::newControlsFitTheFreeSpace() {
  MainWindow window;
  for (QWidget* made :
       {static_cast<QWidget*>(window.todaysPagesOption), static_cast<QWidget*>(window.videosOption),
        static_cast<QWidget*>(window.cookiesButton)}) {
    QVERIFY(window.rect().contains(made->geometry()));
    // Its caption shows whole, and it covers no control the window had before.
    QVERIFY(made->sizeHint().width() <= made->width());
    for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other != made)
        QVERIFY2(!other->geometry().intersects(made->geometry()), qPrintable(other->objectName()));
    }
  }
  QVERIFY(!window.todaysPagesOption->isChecked());
  QVERIFY(window.videosOption->isChecked());
  QVERIFY(window.todaysPagesOption->toolTip().contains(QString::fromUtf8("原图")));
  QCOMPARE(window.cookiesButton->text(), QString::fromUtf8("导入Cookies…"));
  window.cookiesFile = "/srv/cookies.txt";
  showCookiesFile(window);
  QCOMPARE(window.cookiesButton->text(), QString::fromUtf8("停用Cookies"));
  QVERIFY(window.cookiesButton->sizeHint().width() <= window.cookiesButton->width());
}

void TodaysPagesTest::optionIsReadThroughTheForm() {
  ShellFixture shell;
  QVERIFY(!shell.form->isTicked(Control::TodaysPagesOption));
  shell.window->todaysPagesOption->setChecked(true);
  QVERIFY(shell.form->isTicked(Control::TodaysPagesOption));
  QVERIFY(shell.form->isTicked(Control::PageImagesOption));
  shell.window->pageImagesOption->setChecked(false);
  QVERIFY(!shell.form->isTicked(Control::PageImagesOption));
  QVERIFY(shell.form->isTicked(Control::TodaysPagesOption));
  QVERIFY(!shell.form->isTicked(Control::MainWindow));  // no check box: never ticked
}

void TodaysPagesTest::choosingACookiesFile_data() {
  QTest::addColumn<QString>("chosen");  // under a fresh folder; "" the chooser was cancelled
  QTest::addColumn<QString>("content");
  QTest::addColumn<int>("outcome");  // CookiesCheck::Outcome of the message shown, -1 none
  using Outcome = CookiesCheck::Outcome;
  QTest::newRow("cancelled") << ""
                             << "" << -1;
  QTest::newRow("missing") << "gone.txt"
                           << "" << int(Outcome::Unreadable);
  QTest::newRow("a folder") << "folder"
                            << "" << int(Outcome::Unreadable);
  QTest::newRow("header only") << "empty.txt"
                               << "# Netscape HTTP Cookie File\n"
                               << int(Outcome::NoCookie);
  QTest::newRow("expired") << "old.txt"
                           << ".taobao.com\tTRUE\t/\tFALSE\t946684800\told\t1\n"
                           << int(Outcome::NoCookie);
  QTest::newRow("exported as JSON")
      << "cookies.json"
      << R"([{"domain":".taobao.com","name":"a","value":"1"}])" << int(Outcome::NoCookie);
  QTest::newRow("serves") << "淘宝 cookies.txt" << oneCookie << int(Outcome::Ok);
}

void TodaysPagesTest::choosingACookiesFile() {
  QFETCH(QString, chosen);
  QFETCH(QString, content);
  QFETCH(int, outcome);
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkdir("folder"));
  const QString path = chosen.isEmpty() ? QString() : folder.filePath(chosen);
  if (!content.isEmpty()) writeFile(path, content.toUtf8().constData());
  ShellFixture shell;
  shell.recorder.chosenCookiesFile = utf8ToText(path.toStdString());
  const QString tipBefore = shell.window->todaysPagesOption->toolTip();
  shell.window->cookiesButton->click();

  const bool serves = outcome == int(CookiesCheck::Outcome::Ok);
  Calls shown;
  if (outcome != -1 && !serves) {
    const CookiesCheck check{CookiesCheck::Outcome(outcome)};
    shown = {"message:" + textToUtf8(cookiesFileMessage(check, shell.recorder.chosenCookiesFile))};
  }
  QCOMPARE(shell.recorder.taken(), shown);
  // Only a file that serves changes anything: it goes with the jobs and ticks 新版页面.
  const JobSettings settings = windowJobSettings(*shell.window);
  QCOMPARE(settings.parallel, usualParallel);
  QCOMPARE(textToUtf8(settings.cookiesFile), serves ? path.toStdString() : std::string());
  QCOMPARE(shell.window->todaysPagesOption->isChecked(), serves);
  QCOMPARE(shell.window->todaysPagesOption->toolTip().contains(path) && serves, serves);
  if (!serves) QCOMPARE(shell.window->todaysPagesOption->toolTip(), tipBefore);
  QCOMPARE(shell.window->cookiesButton->text(),
           QString::fromUtf8(serves ? "停用Cookies" : "导入Cookies…"));
}

void TodaysPagesTest::cookiesFileLastsUntilForgotten() {
  QTemporaryDir folder;
  const QString good = folder.filePath("cookies.txt");
  writeFile(good, oneCookie);
  ShellFixture shell;
  shell.recorder.chosenCookiesFile = utf8ToText(good.toStdString());
  shell.window->cookiesButton->click();
  QCOMPARE(windowJobSettings(*shell.window).cookiesFile, shell.recorder.chosenCookiesFile);

  // A file that no longer serves leaves the one in use; clearing the option keeps it too.
  shell.window->todaysPagesOption->setChecked(false);
  QVERIFY(QFile::remove(good));
  importCookiesFile(*shell.window, shell.services);
  QCOMPARE(shell.recorder.taken().size(), size_t(1));
  QCOMPARE(windowJobSettings(*shell.window).cookiesFile, shell.recorder.chosenCookiesFile);
  QVERIFY(!shell.window->todaysPagesOption->isChecked());

  // While a file is in use the button forgets it, without asking for another.
  shell.recorder.chosenCookiesFile = "";
  shell.window->todaysPagesOption->setChecked(true);
  shell.window->cookiesButton->click();
  QCOMPARE(windowJobSettings(*shell.window).cookiesFile, Text());
  QVERIFY(!shell.window->todaysPagesOption->toolTip().contains(good));
  QCOMPARE(shell.window->cookiesButton->text(), QString::fromUtf8("导入Cookies…"));
  QVERIFY(shell.window->todaysPagesOption->isChecked());
  QCOMPARE(shell.recorder.taken(), Calls{});
}

void TodaysPagesTest::droppedSavedPage_data() {
  QTest::addColumn<QList<QUrl>>("urls");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("taken");  // the path the item-URL box gets; empty: not taken
  const auto file = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
  QTest::newRow("a saved page") << QList<QUrl>{file("/home/用户/宝贝 详情.html")} << QString()
                                << QString::fromUtf8("/home/用户/宝贝 详情.html");
  QTest::newRow("upper case, on localhost")
      << QList<QUrl>{QUrl("file://localhost/srv/item.HTM")} << QString() << "/srv/item.HTM";
  QTest::newRow("the first page among files")
      << QList<QUrl>{file("/srv/a.jpg"), file("/srv/b.htm"), file("/srv/c.html")} << QString()
      << "/srv/b.htm";
  QTest::newRow("a file address as text")
      << QList<QUrl>{} << "file:///srv/%E5%AE%9D%E8%B4%9D.htm\r\n"
      << QString::fromUtf8("/srv/宝贝.htm");
  QTest::newRow("a path as text") << QList<QUrl>{} << QString::fromUtf8("/srv/宝贝.html")
                                  << QString::fromUtf8("/srv/宝贝.html");
  QTest::newRow("a picture") << QList<QUrl>{file("/srv/a.jpg")} << QString() << QString();
  QTest::newRow("a web page") << QList<QUrl>{QUrl("https://item.taobao.com/item.htm?id=1")}
                              << QString() << QString();
  QTest::newRow("another machine's file")
      << QList<QUrl>{QUrl("file://nas/share/item.html")} << QString() << QString();
  QTest::newRow("a web address as text")
      << QList<QUrl>{} << "https://item.taobao.com/item.htm?id=1" << QString();
  QTest::newRow("a relative path as text")
      << QList<QUrl>{} << "no-such-folder/item.html" << QString();
}

void TodaysPagesTest::droppedSavedPage() {
  QFETCH(QList<QUrl>, urls);
  QFETCH(QString, text);
  QFETCH(QString, taken);
  QMimeData dragged;
  if (!urls.isEmpty()) dragged.setUrls(urls);
  if (!text.isEmpty()) dragged.setText(text);
  // Dropped on the window's background and on the item-URL box, which would otherwise take
  // the address as text where it fell.
  for (const bool onItemBox : {false, true}) {
    ShellFixture shell;
    shell.form->setText(Control::ItemUrlBox, "http://before.example/x");
    QWidget* target = onItemBox ? static_cast<QWidget*>(shell.window->itemUrlBox)
                                : static_cast<QWidget*>(shell.window.get());
    const bool took = dropOn(target, dragged);
    QCOMPARE(shell.window->todaysPagesOption->isChecked(), !taken.isEmpty());
    if (!taken.isEmpty()) {
      QVERIFY(took);
      QCOMPARE(shell.window->itemUrlBox->text(), taken);
      QCOMPARE(shell.form->readText(Control::ItemUrlBox), utf8ToText(taken.toStdString()));
    } else if (!onItemBox) {  // the item-URL box takes any text dropped on it, as it did
      QVERIFY(!took);
      QCOMPARE(shell.form->readText(Control::ItemUrlBox), Text("http://before.example/x"));
    }
  }
}

// The marketplace answers the item page with a check or a denial: the window says so in a
// message box and on the status label, and the job fetches and writes nothing more.
void TodaysPagesTest::refusedPageIsSaidInWords() {
  const struct {
    const char* name;
    std::string body;
    std::string redirect;  // where the item page sends the browser instead, if anywhere
    Refusal refusal;
  } cases[] = {
      {"a slider page", test::fixture("refused_slider.html"), "", Refusal::Check},
      {"a punish redirect", "<html></html>", "/_____tmd_____/punish?x5secdata=abc&x5step=1",
       Refusal::Check},
      {"a JSON denial", R"({"rgv587_flag":"sm","url":"https://www.taobao.com/markets/bx/deny_h5"})",
       "", Refusal::Deny},
  };
  for (const auto& c : cases) {
    TestServer server;
    if (c.redirect.empty()) {
      server.on("/item.htm?id=1", {.body = c.body});
    } else {
      server.redirect("/item.htm?id=1", c.redirect);
      server.on(c.redirect, {.body = c.body});
    }
    WindowWithJobs shell;
    shell.window->todaysPagesOption->setChecked(true);
    QVERIFY2(shell.download(server.url("/item.htm?id=1")), c.name);
    const std::string said = textToUtf8(refusalMessage(c.refusal));
    QCOMPARE(shell.recorder.taken(), Calls{"message:" + said});
    // The label's short form and its tip; the message box above had the whole text.
    QCOMPARE(shell.window->statusLabel->toolTip().toStdString(), said);
    QCOMPARE(shell.window->statusLabel->text(),
             statusShortForm(*shell.window->statusLabel, QString::fromStdString(said)));
    QCOMPARE(server.total(), c.redirect.empty() ? 1 : 2);
    QVERIFY(QDir(shell.saveFolder.path()).isEmpty());
    QVERIFY(shell.window->downloadButton->isEnabled());
  }
}

// The cookies file chosen in the window reaches the item page's request while 新版页面 is
// ticked, and no request at all once it is cleared.
void TodaysPagesTest::cookiesGoOnlyWithTodaysRequests() {
  TestServer server;
  server.on("/item.htm?id=2", {.body = "<html><body>item</body></html>"});
  WindowWithJobs shell;
  const QString cookies = shell.saveFolder.filePath("cookies.txt");
  writeFile(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc\n");
  shell.recorder.chosenCookiesFile = utf8ToText(cookies.toStdString());
  shell.window->cookiesButton->click();
  QVERIFY(shell.window->todaysPagesOption->isChecked());

  const auto cookieHeaders = [&server] {
    std::vector<std::string> seen;
    for (const test::Request& request : server.requests()) {
      for (const std::string& header : request.headers) {
        if (header.starts_with("Cookie:")) seen.push_back(request.target() + " " + header);
      }
    }
    return seen;
  };
  QVERIFY(shell.download(server.url("/item.htm?id=2")));
  QCOMPARE(cookieHeaders(), std::vector<std::string>{"/item.htm?id=2 Cookie: session=abc"});
  shell.window->todaysPagesOption->setChecked(false);
  QVERIFY(shell.download(server.url("/item.htm?id=2")));
  QCOMPARE(cookieHeaders().size(), size_t(1));
  QCOMPARE(shell.recorder.taken(), Calls{});
}

// A page saved from the browser, dropped on the item-URL box and downloaded with the mouse:
// the box keeps the path when the focus leaves it, and the job reads the page from the file.
void TodaysPagesTest::droppedPageIsDownloaded() {
  TestServer server;
  server.on("/imgextra/i1/O1CN01_!!1.jpg", {.body = "main picture"});
  WindowWithJobs shell;
  QTemporaryDir saved;
  const QString page = saved.filePath(QString::fromUtf8("宝贝 详情.html"));
  writeFile(page, ("<html><script>var g_config = {\"itemId\":\"520000000001\"};</script>"
                   "<img id=\"J_ImgBooth\" src=\"" +
                   server.url("/imgextra/i1/O1CN01_!!1.jpg_400x400.jpg") + "\"></html>")
                      .c_str());
  QVERIFY(shell.showActive());
  shell.window->itemUrlBox->setFocus();
  QMimeData dragged;
  dragged.setUrls({QUrl::fromLocalFile(page)});
  QVERIFY(dropOn(shell.window->itemUrlBox, dragged));
  const int before = shell.ended;
  QTest::mouseClick(shell.window->downloadButton, Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return shell.ended > before; }, 30000));
  QCOMPARE(shell.window->itemUrlBox->text(), page);
  QCOMPARE(shell.recorder.taken(), Calls{});
  QFile stored(
      shell.saveFolder.filePath(QString::fromUtf8("520000000001_柯岫淘图/主图及属性图/1.jpg")));
  QVERIFY(stored.open(QIODevice::ReadOnly));
  QCOMPARE(stored.readAll(), QByteArray("main picture"));
}

QTEST_MAIN(TodaysPagesTest)
#include "todays_pages_test.moc"
