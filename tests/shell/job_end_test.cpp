// What the window says when a job ends or stops: a long message's short form on the status
// label with the whole in its tip, how many pictures were already there when nothing is new,
// the advice to tick 新版页面 when the original rules find no picture; the tray's restore of
// a minimised window, and Qt's own buttons in Chinese.
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "engine/page_job.h"
#include "engine/refusal.h"
#include "services/files.h"
#include "shell/startup.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_server.h"

using namespace taotu;
using taotu::test::ShellFixture;
using taotu::test::TestServer;
using taotu::test::WindowWithJobs;

class JobEndTest : public QObject {
  Q_OBJECT

 private slots:
  void longStatusTextsShowAShortForm_data();
  void longStatusTextsShowAShortForm();
  void refusedPageIsShortOnTheLabelAndWholeInTheBox();
  void nothingNewSaysWhatWasThere();
  void noPictureSuggestsTodaysPages();
  void aFullDiskIsSaidOnTheLabelAndInABox();
  void trayDoubleClickRestoresAMinimisedWindow();
  void qtButtonsSpeakChinese();
};

void JobEndTest::longStatusTextsShowAShortForm_data() {
  QTest::addColumn<QString>("whole");
  QTest::addColumn<QString>("shown");
  const auto row = [](const char* name, const Text& whole, const char* shown) {
    QTest::newRow(name) << toQString(whole) << QString::fromUtf8(shown);
  };
  row("a count", shellText("新下载：12个文件"), "新下载：12个文件");
  row("nothing new", tallyStatusText({.existing = 24, .failed = 3}),
      "没有新文件：24个已存在，3个失败");
  row("no picture", tallyStatusText({.noItemPicture = true}),
      "没有找到图片：请勾选“新版页面”后再试");
  row("login", refusalMessage(Refusal::Login), "页面需要登录…");
  row("check", refusalMessage(Refusal::Check), "页面需要验证…");
  row("denial", refusalMessage(Refusal::Deny), "页面拒绝访问…");
  row("unfetched", unfetchedPageMessage("http://127.0.0.1:9/item.htm?id=1"), "未能获取宝贝页面…");
  row("no cookie", cookiesFileMessage({.outcome = CookiesCheck::Outcome::NoCookie}, "/srv/c.txt"),
      "Cookies文件中没有可用的Cookie…");
}

void JobEndTest::longStatusTextsShowAShortForm() {
  QFETCH(QString, whole);
  QFETCH(QString, shown);
  ShellFixture shell;
  shell.form->setText(Control::StatusLabel, fromQString(whole));
  QLabel& label = *shell.window->statusLabel;
  QCOMPARE(label.text(), shown);
  QCOMPARE(label.toolTip(), shown == whole ? QString() : whole);
  // What the label shows fits two of its lines.
  const auto height = [&](const QString& text) {
    return label.fontMetrics().boundingRect(label.rect(), Qt::TextWordWrap, text).height();
  };
  QVERIFY(height(label.text()) <= height(QString::fromUtf8("新\n新")));
}

void JobEndTest::refusedPageIsShortOnTheLabelAndWholeInTheBox() {
  TestServer server;
  // An answer that sends the browser to the login page, without leaving the test server.
  server.on("/item.htm?id=1",
            {.body = R"({"rgv587_flag":"sm","url":"https:\/\/login.taobao.com\/member"})"});
  WindowWithJobs shell;
  shell.window->todaysPagesOption->setChecked(true);
  QVERIFY(shell.download(server.url("/item.htm?id=1")));
  const std::string said = textToUtf8(refusalMessage(Refusal::Login));
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{"message:" + said});
  QCOMPARE(shell.window->statusLabel->text(), QString::fromUtf8("页面需要登录…"));
  QCOMPARE(shell.window->statusLabel->toolTip().toStdString(), said);
}

// A second run over the same item stores nothing: the label says how many were there, and
// how many failed, in both modes.
void JobEndTest::nothingNewSaysWhatWasThere() {
  TestServer server;
  const std::string origin = server.url("");
  // Seller uploads, as both rules take them.
  std::string page;
  for (const char* name : {"a", "b", "gone"})
    page += "<img src=\"" + origin + "/imgextra/i1/" + name + ".jpg\">";
  server.on("/item.htm?id=5", {.body = page});
  for (const char* picture : {"/imgextra/i1/a.jpg", "/imgextra/i1/b.jpg"})
    server.on(picture, {.body = "picture"});
  server.on("/imgextra/i1/gone.jpg", {.status = 404, .body = "no"});
  // The original rules name the item's pictures by the count of files written, so on the
  // second run every link finds its name (1.jpg) taken; today's rules name them by position.
  const struct {
    bool todays;
    const char* said;
  } cases[] = {{false, "没有新文件：3个已存在"}, {true, "没有新文件：2个已存在，1个失败"}};
  for (const auto& c : cases) {
    WindowWithJobs shell;
    shell.window->todaysPagesOption->setChecked(c.todays);
    QVERIFY(shell.download(server.url("/item.htm?id=5")));
    QCOMPARE(shell.window->statusLabel->text(), QString::fromUtf8("新下载：2个文件"));
    QVERIFY(shell.download(server.url("/item.htm?id=5")));
    QCOMPARE(shell.window->statusLabel->text(), QString::fromUtf8(c.said));
    QCOMPARE(shell.window->statusLabel->toolTip(), QString());
  }
}

// The original rules over a page as the marketplaces write it today: nothing matches, and
// the window says what to do instead of leaving an empty folder in silence.
void JobEndTest::noPictureSuggestsTodaysPages() {
  TestServer server;
  server.on("/item.htm?id=6",
            {.body = "<img src=\"//img.alicdn.com/imgextra/i1/O1CN01ab.jpg_q50.jpg\">"});
  WindowWithJobs shell;
  QVERIFY(shell.download(server.url("/item.htm?id=6")));
  QCOMPARE(shell.window->statusLabel->text(),
           QString::fromUtf8("没有找到图片：请勾选“新版页面”后再试"));
  QCOMPARE(shell.window->imageUrlLog->toPlainText(), toQString(noItemPictureLine) + "\n");
  QVERIFY(shell.recorder.taken().empty());
  // A page that could not be had at all is no sign of today's pages: no advice.
  WindowWithJobs closed;
  QVERIFY(closed.download("http://127.0.0.1:9/item.htm?id=7"));
  QCOMPARE(closed.window->statusLabel->text(), QString::fromUtf8("没有找到图片"));
  QCOMPARE(closed.window->imageUrlLog->toPlainText(), QString());
}

// The disk refuses a picture's bytes (the file layer's stand-in for a full disk): the job
// stops there, and the label and a message box say why, in both modes.
void JobEndTest::aFullDiskIsSaidOnTheLabelAndInABox() {
  TestServer server;
  const std::string origin = server.url("");
  std::string page;
  for (const char* name : {"a", "b", "c"})
    page += "<img src=\"" + origin + "/imgextra/i1/" + name + ".jpg\">";
  server.on("/item.htm?id=8", {.body = page});
  for (const char* picture : {"/imgextra/i1/a.jpg", "/imgextra/i1/b.jpg", "/imgextra/i1/c.jpg"})
    server.on(picture, {.body = std::string(100, 'p')});
  for (const bool todays : {false, true}) {
    WindowWithJobs shell;
    shell.window->todaysPagesOption->setChecked(todays);
    limitDiskSpace(150);
    QVERIFY(shell.download(server.url("/item.htm?id=8")));
    limitDiskSpace(-1);
    const Text said =
        concatText(shellText("磁盘空间不足："), shell.form->readText(Control::SaveFolderBox));
    QCOMPARE(shell.recorder.taken(), std::vector<std::string>{"message:" + textToUtf8(said)});
    const QLabel& label = *shell.window->statusLabel;
    QVERIFY(label.text().startsWith(QString::fromUtf8("磁盘空间不足：")));
    QCOMPARE(label.toolTip().isEmpty() ? label.text() : label.toolTip(), toQString(said));
  }
}

void JobEndTest::trayDoubleClickRestoresAMinimisedWindow() {
  ShellFixture shell;
  addTrayIcon(*shell.window, *shell.form, shell.services);
  QVERIFY(shell.showActive());
  const QPoint place = shell.window->pos();
  for (const bool hiddenToo : {false, true}) {
    shell.window->showMinimized();
    if (hiddenToo) shell.window->hide();
    QVERIFY(QTest::qWaitFor([&] { return shell.window->isMinimized(); }));
    trayEvent(2, *shell.window, *shell.form, shell.services);
    QVERIFY(shell.window->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !shell.window->isMinimized(); }));
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));
    QCOMPARE(shell.window->pos(), place);
  }
  // Shown whole, the same double click hides it.
  trayEvent(2, *shell.window, *shell.form, shell.services);
  QVERIFY(!shell.window->isVisible());
}

void JobEndTest::qtButtonsSpeakChinese() {
  QVERIFY(useChineseQtTexts(*qApp));
  QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
  QCOMPARE(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
  QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
}

QTEST_MAIN(JobEndTest)
#include "job_end_test.moc"
