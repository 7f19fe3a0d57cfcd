// The main window's controls, the Enter key, the item-URL box's rules, the small buttons and
// WindowForm called from a worker thread.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <atomic>
#include <thread>

#include "shell/maker.h"
#include "tests/shell/shell_fixture.h"

using namespace taotu;
using taotu::test::ShellFixture;

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows that the slot of
// the same name without the suffix reads by column name through QFETCH.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void controls_data();
  void controls();
  void window();
  void itemUrlRules_data();
  void itemUrlRules();
  void itemUrlDoubleClickEmpties();
  void enterPressesDownload();
  void enterSendsWhatAClickSends_data();
  void enterSendsWhatAClickSends();
  void enterInMultiLineBoxesBreaksLines();
  void browseAndOpenFolder();
  void selectAllThenCopy();
  void formFromWorker();
};

namespace {

// Returns the visible text of the widget kinds the control table checks. QCheckBox and QPushButton
// both go through QAbstractButton. A QTextBrowser is not a QPlainTextEdit, and a QProgressBar
// matches none of the branches, so both give an empty string. That is why their rows expect u.
QString textOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return box->toPlainText();
  return {};
}

// Fills %1 with the address and %2 with the caption. The label text in controls_data must match
// this markup character for character, quotes included.
QString linkHtml(const char* caption, const char* address) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(address, QString::fromUtf8(caption));
}

}  // namespace

// Each row is named after a control's objectName. controls() finds the control through that data
// tag, so a renamed widget makes its row fail on the null check.
void WindowTest::controls_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("checked");

  // enabled defaults to true and checked to false, so most rows give only name, kind, geometry and
  // text.
  struct Row {
    const char* name;
    const char* kind;
    QRect geometry;
    QString text;
    bool enabled = true;
    bool checked = false;
  };
  // The expected text for controls whose text is empty or not shown by textOf.
  const QString u = {};
  const Row rows[] = {
      {"透明标签5", "QLabel", {8, 6, 88, 24}, "淘宝地址："},
      {"编辑框4", "QLineEdit", {72, 6, 624, 24}, "请粘贴淘宝、天猫、阿里巴巴宝贝详情页的网址"},
      {"透明标签8",
       "QLabel",
       {704, 6, 344, 24},
       "淘宝、天猫商品描述地址，或图片地址，或淘宝加密的图片地址。"},
      {"透明标签2", "QLabel", {8, 38, 168, 24}, "下载格式：jpg、gif、png"},
      {"选择框1",
       "QCheckBox",
       {192, 38, 304, 24},
       "同时下载淘宝地址中的图片，并智能下载宝贝主图。",
       true,
       true},
      {"选择框2", "QCheckBox", {520, 38, 136, 24}, "智能分类保存", true, true},
      {"选择框3", "QCheckBox", {660, 38, 78, 24}, "新版页面"},
      {"超文本浏览框2", "QTextBrowser", {740, 35, 341, 327}, u},
      {"透明标签3", "QLabel", {8, 68, 88, 24}, "保存位置："},
      {"编辑框2", "QLineEdit", {72, 72, 512, 24}, u, false},
      {"按钮1", "QPushButton", {592, 72, 56, 24}, "浏览"},
      {"按钮5", "QPushButton", {656, 72, 72, 24}, "打开文件夹"},
      {"编辑框1", "QPlainTextEdit", {72, 110, 656, 100}, u},
      {"透明标签1", "QLabel", {8, 144, 64, 24}, "CSS地址："},
      {"透明标签7", "QLabel", {584, 218, 144, 24}, maker::brandText},
      {"编辑框3", "QPlainTextEdit", {72, 222, 488, 120}, u},
      {"按钮2", "QPushButton", {579, 248, 145, 40}, "立即下载"},
      {"透明标签6", "QLabel", {8, 270, 88, 24}, "图片文件："},
      {"透明标签4", "QLabel", {565, 302, 168, 49}, maker::statusText},
      {"进度条1", "QProgressBar", {16, 351, 704, 9}, u},
      {"按钮3", "QPushButton", {128, 366, 64, 24}, "全选"},
      {"按钮4", "QPushButton", {224, 366, 64, 24}, "复制"},
      {"按钮6", "QPushButton", {989, 366, 96, 24}, "导入Cookies…"},
      {"透明标签9", "QLabel", {328, 369, 224, 16}, maker::communityText},
      {"超级链接框2", "QLabel", {564, 366, 100, 24}, linkHtml(maker::helpCaption, maker::helpPage)},
      {"超级链接框3",
       "QLabel",
       {676, 366, 100, 24},
       linkHtml(maker::feedbackCaption, maker::feedbackPage)},
      {"超级链接框1",
       "QLabel",
       {825, 368, 160, 16},
       linkHtml(maker::shopLinkCaption, maker::favouritesPage)},
      {"标签1", "QLabel", {13, 368, 96, 24}, "宝贝描述HTML："},
      {"编辑框5", "QPlainTextEdit", {8, 392, 1048, 280}, u},
  };
  // The values are streamed in the same order as the addColumn calls above. QTest matches them by
  // position.
  for (const Row& row : rows) {
    QTest::newRow(row.name) << QString(row.kind) << row.geometry << row.text << row.enabled
                            << row.checked;
  }
}

void WindowTest::controls() {
  QFETCH(QString, kind);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(bool, enabled);
  QFETCH(bool, checked);
  MainWindow window;
  // The data tags hold UTF-8 Chinese names, hence fromUtf8 before the objectName lookup.
  auto* control = window.findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
  QVERIFY(control);
  // This compares the exact class name, so a subclass of the expected widget would fail here.
  QCOMPARE(control->metaObject()->className(), kind);
  QCOMPARE(control->geometry(), geometry);
  QVERIFY(window.rect().contains(control->geometry()));
  QCOMPARE(textOf(control), text);
  QCOMPARE(control->isEnabled(), enabled);
  // checked is compared only for check boxes; in every other row it is ignored.
  if (auto* option = qobject_cast<QCheckBox*>(control)) QCOMPARE(option->isChecked(), checked);
}

void WindowTest::window() {
  MainWindow window;
  QCOMPARE(window.windowTitle(),
           QString::fromUtf8("《柯岫淘宝图片搬家工具》 淘宝、天猫、1688阿里图片批量下载器 "
                             "（包含CSS图片分析并下载） V5.0"));
  // Equal minimum and maximum sizes keep the window at one fixed size.
  QCOMPARE(window.minimumSize(), window.maximumSize());
  Qt::WindowFlags flags = window.windowFlags();
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
  // Being the default button is what lets Enter pressed on other controls reach the download
  // button in enterPressesDownload.
  QVERIFY(window.downloadButton->isDefault());
  QCOMPARE(window.progressBar->minimum(), 0);
  QCOMPARE(window.progressBar->maximum(), 100);
  QCOMPARE(window.progressBar->value(), 0);
  QCOMPARE(window.descriptionBox->font().pixelSize(), 16);
  QCOMPARE(window.styleSheetBox->palette().color(QPalette::Base), QColor(236, 236, 236));
  QCOMPARE(window.imageUrlLog->palette().color(QPalette::Base), QColor(236, 236, 236));
  QCOMPARE(window.descriptionBox->palette().color(QPalette::Base), QColor(Qt::white));
  // Only the description box shows its selection while another control has the focus.
  QCOMPARE(window.descriptionBox->palette().color(QPalette::Inactive, QPalette::Highlight),
           window.descriptionBox->palette().color(QPalette::Active, QPalette::Highlight));
  // The log's inactive highlight matches its grey base colour, so its selection disappears once
  // the focus leaves it.
  QCOMPARE(window.imageUrlLog->palette().color(QPalette::Inactive, QPalette::Highlight),
           QColor(236, 236, 236));
  // With ClickFocus, Tab skips the two grey boxes; only the description box takes focus from the
  // keyboard too.
  QCOMPARE(window.styleSheetBox->focusPolicy(), Qt::ClickFocus);
  QCOMPARE(window.imageUrlLog->focusPolicy(), Qt::ClickFocus);
  QCOMPARE(window.descriptionBox->focusPolicy(), Qt::StrongFocus);
  QVERIFY(window.advertPanel->toPlainText().contains(QString::fromUtf8("主图及属性图")));
  // The page's placeholder token must have been replaced before the panel was filled.
  QVERIFY(!window.advertPanel->toHtml().contains(QStringLiteral("@partnerPage@")));
  // Constructing MainWindow does not show it; tests that need focus call showActive.
  QVERIFY(!window.isVisible());
}

// "typed" is set while the box has focus; "left" is what the box holds after the focus leaves it.
void WindowTest::itemUrlRules_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("left");
  const QString placeholder = QString::fromUtf8("请粘贴淘宝、天猫、阿里巴巴宝贝详情页的网址");
  QTest::newRow("empty brings the placeholder back") << "" << placeholder;
  QTest::newRow("placeholder stays") << placeholder << placeholder;
  QTest::newRow("no scheme gains the prefix") << "item.taobao.com/item.htm?id=1"
                                              << "http://item.taobao.com/item.htm?id=1";
  QTest::newRow("one prefix kept") << "http://a.com/x"
                                   << "http://a.com/x";
  QTest::newRow("doubled prefix") << "http://http://a.com"
                                  << "http://a.com";
  QTest::newRow("prefix inside the query goes too") << "http://a.com/?u=http://b.com"
                                                    << "http://a.com/?u=b.com";
  QTest::newRow("https stays as typed") << "https://a.com/?u=http://b"
                                        << "https://a.com/?u=http://b";
  QTest::newRow("capital prefix is not removed") << "HTTP://A.COM"
                                                 << "http://HTTP://A.COM";
  // Only a truly empty box brings the placeholder back; spaces are prefixed like any other text.
  QTest::newRow("spaces are not empty") << "   "
                                        << "http://   ";
  QTest::newRow("Chinese text") << "宝贝.com/页"
                                << "http://宝贝.com/页";
}

void WindowTest::itemUrlRules() {
  QFETCH(QString, typed);
  QFETCH(QString, left);
  ShellFixture shell;
  // Focus events only run the box's rules in an active window, so the test stops if activation
  // fails.
  QVERIFY(shell.showActive());
  shell.window->itemUrlBox->setFocus();
  QCOMPARE(shell.window->itemUrlBox->text(), QString());  // the placeholder cleared
  shell.window->itemUrlBox->setText(typed);
  // Moving the focus to another control triggers the box's focus-out rule, which rewrites the
  // text.
  shell.window->selectAllButton->setFocus();
  QCOMPARE(shell.window->itemUrlBox->text(), left);
  QCOMPARE(shell.form->readText(Control::ItemUrlBox), utf8ToText(left.toStdString()));
}

void WindowTest::itemUrlDoubleClickEmpties() {
  ShellFixture shell;
  QVERIFY(shell.showActive());
  shell.form->setText(Control::ItemUrlBox, "http://a.com/x");
  QTest::mouseDClick(shell.window->itemUrlBox, Qt::LeftButton);
  QCOMPARE(shell.window->itemUrlBox->text(), QString());
}

// recorder.taken() hands back the calls made since the last call and clears them. That is why each
// comparison below sees only the latest press.
void WindowTest::enterPressesDownload() {
  ShellFixture shell;
  QVERIFY(shell.showActive());
  // Enter in the item-URL box: the box keeps the focus, and the download sees the address the
  // focus-out rule makes, as a click on the button would.
  shell.window->itemUrlBox->setFocus();
  QTest::keyClicks(shell.window->itemUrlBox, "item.taobao.com/item.htm?id=7");
  QTest::keyClick(shell.window->itemUrlBox, Qt::Key_Return);
  QCOMPARE(shell.recorder.taken(),
           std::vector<std::string>{"worker:http://item.taobao.com/item.htm?id=7"});
  QVERIFY(shell.window->itemUrlBox->hasFocus());

  // Another button with the focus: Enter still presses the download button.
  shell.window->copyButton->setFocus();
  QTest::keyClick(shell.window->copyButton, Qt::Key_Enter);
  QCOMPARE(shell.recorder.taken(),
           std::vector<std::string>{"worker:http://item.taobao.com/item.htm?id=7"});

  // A disabled download button is not pressed; a box without "." gets the dispatch's message.
  shell.form->setDisabled(Control::DownloadButton, true);
  QTest::keyClick(shell.window->copyButton, Qt::Key_Return);
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{});
  shell.form->setDisabled(Control::DownloadButton, false);
  // "nodot" has no ".", so dispatch shows a message instead of starting a worker. Enter is pressed
  // from a check box here.
  shell.form->setText(Control::ItemUrlBox, "nodot");
  QTest::keyClick(shell.window->pageImagesOption, Qt::Key_Return);
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{"message:宝贝链接还未输入！"});
}

void WindowTest::enterSendsWhatAClickSends_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("sent");
  QTest::newRow("no scheme") << "item.taobao.com/item.htm?id=7"
                             << "worker:http://item.taobao.com/item.htm?id=7";
  QTest::newRow("https") << "https://a.com/x.jpg"
                         << "worker:https://a.com/x.jpg";
  QTest::newRow("empty") << ""
                         << "message:宝贝链接还未输入！";
}

void WindowTest::enterSendsWhatAClickSends() {
  QFETCH(QString, typed);
  QFETCH(QString, sent);
  ShellFixture shell;
  QVERIFY(shell.showActive());
  // Focus and text are set again before each press. After Return the box keeps the focus, but the
  // mouse click moves it to the button and runs the focus-out rule; resetting makes both presses
  // start from the same state.
  const auto typeIntoBox = [&] {
    shell.window->itemUrlBox->setFocus();
    shell.window->itemUrlBox->setText(typed);
  };
  typeIntoBox();
  QTest::keyClick(shell.window->itemUrlBox, Qt::Key_Return);
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{sent.toStdString()});
  typeIntoBox();
  QTest::mouseClick(shell.window->downloadButton, Qt::LeftButton);
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{sent.toStdString()});
}

// The boxes store Qt's "\n", but readText reports line ends as "\r\n". Text appended through the
// form with "\r\n" reads back unchanged.
void WindowTest::enterInMultiLineBoxesBreaksLines() {
  ShellFixture shell;
  QVERIFY(shell.showActive());
  shell.form->setText(Control::ItemUrlBox, "http://a.com/x");
  const std::pair<QPlainTextEdit*, Control> boxes[] = {
      {shell.window->descriptionBox, Control::DescriptionBox},
      {shell.window->styleSheetBox, Control::StyleSheetBox},
      {shell.window->imageUrlLog, Control::ImageUrlLog},
  };
  for (auto [box, role] : boxes) {
    box->setFocus();
    QTest::keyClicks(box, "a");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "b");
    QCOMPARE(shell.form->readText(role), Text("a\r\nb"));
    // What the form appends reads back as given, and what the user types after it is seen.
    shell.form->appendText(role, "c\r\n");
    QCOMPARE(shell.form->readText(role), Text("a\r\nbc\r\n"));
    // appendText may leave the cursor where the user left it, so it is moved to the end before
    // typing "d".
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, "d");
    QCOMPARE(shell.form->readText(role), Text("a\r\nbc\r\nd"));
  }
  // Return in any multi-line box, or in the advert panel, only breaks a line or does nothing; it
  // never presses the download button.
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{});
  shell.window->advertPanel->setFocus();
  QTest::keyClick(shell.window->advertPanel, Qt::Key_Return);
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{});
}

// An empty chosenFolder stands for a cancelled chooser, which must leave the save folder as it
// was.
void WindowTest::browseAndOpenFolder() {
  ShellFixture shell;
  shell.form->setText(Control::SaveFolderBox, "/srv/pictures");
  shell.recorder.chosenFolder = "";
  shell.window->browseButton->click();
  QCOMPARE(shell.form->readText(Control::SaveFolderBox), Text("/srv/pictures"));
  shell.recorder.chosenFolder = utf8ToText("/srv/图片");
  shell.window->browseButton->click();
  QCOMPARE(shell.window->saveFolderBox->text(), QString::fromUtf8("/srv/图片"));
  shell.window->openFolderButton->click();
  QCOMPARE(shell.recorder.taken(), std::vector<std::string>{"folder:/srv/图片"});
}

// With nothing selected yet, Copy leaves the clipboard untouched.
void WindowTest::selectAllThenCopy() {
  ShellFixture shell;
  QVERIFY(shell.showActive());
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  shell.form->setText(Control::DescriptionBox, utf8ToText("<p>宝贝</p>\r\n<img src=a.jpg>"));
  QTest::mouseClick(shell.window->copyButton, Qt::LeftButton);  // nothing selected yet
  QCOMPARE(clipboard->text(), QStringLiteral("before"));
  QTest::mouseClick(shell.window->selectAllButton, Qt::LeftButton);
  // Select All moves the focus to the description box. The copy below still copies its selection
  // after the button takes the focus, and the clipboard gets "\n" line ends rather than "\r\n".
  QVERIFY(shell.window->descriptionBox->hasFocus());
  QTest::mouseClick(shell.window->copyButton, Qt::LeftButton);
  QVERIFY(shell.window->copyButton->hasFocus());
  QCOMPARE(clipboard->text(), QString::fromUtf8("<p>宝贝</p>\n<img src=a.jpg>"));
}

// QVERIFY and QCOMPARE return from the function they appear in, which would only end the lambda.
// So the worker collects failure labels, and the main thread compares them after join.
void WindowTest::formFromWorker() {
  ShellFixture shell;
  QVERIFY(shell.showActive());
  const Text longText = Text(40000, 'x') + "\xB1\xA6\xB1\xB4";  // past 32767, ends in 宝贝
  const Text cases[] = {
      "a\r\nb\r\n",         "a\rb\nc\n\r", longText,
      "\x81\x5C\xD5\x5C\\",  // a backslash as the second byte of two characters
      "\x80\xFF\x81",        // bytes that decode to nothing
  };
  // Atomic because the worker writes it while the main thread polls it.
  std::atomic<bool> done = false;
  std::vector<std::string> failures;
  std::thread worker([&] {
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) failures.push_back(what);
    };
    for (const Text& text : cases) {
      for (Control box : {Control::ItemUrlBox, Control::SaveFolderBox, Control::ImageUrlLog,
                          Control::StyleSheetBox, Control::DescriptionBox}) {
        shell.form->setText(box, text);
        // Each failure is labelled by the first 20 bytes of the text that failed.
        expect(shell.form->readText(box) == text, "set " + text.substr(0, 20));
      }
    }
    shell.form->setText(Control::ImageUrlLog, "a\r\n");
    shell.form->appendText(Control::ImageUrlLog, "b\r\n");
    shell.form->appendText(Control::ImageUrlLog, longText);
    expect(shell.form->readText(Control::ImageUrlLog) == "a\r\nb\r\n" + longText, "append");
    // Each tuple is the value set, then what readPosition returns, then what the bar shows.
    // Traced: 140 is stored as 140 but shown as 100; -5 becomes 0 and 0; 40000 is stored as 32767
    // and shown as 100.
    for (auto [set, stored, shown] :
         {std::tuple{140, 140, 100}, {-5, 0, 0}, {40000, 32767, 100}, {40, 40, 40}}) {
      shell.form->setPosition(Control::ProgressBar, set);
      expect(shell.form->readPosition(Control::ProgressBar) == stored, "position");
      expect(shell.window->progressBar->value() == shown, "bar");
    }
    shell.form->setCaption(Control::DownloadButton, "\xD5\xFD\xD4\xDA");  // 正在
    shell.form->setDisabled(Control::DownloadButton, true);
    expect(!shell.window->downloadButton->isEnabled(), "disabled");
    shell.form->setText(Control::StatusLabel, "\xD0\xC2");  // 新
    // The page-images option starts ticked, as controls_data expects.
    expect(shell.form->isTicked(Control::PageImagesOption), "ticked");
    shell.form->setVisible(Control::MainWindow, false);
    expect(!shell.form->isVisible(Control::MainWindow), "hidden");
    shell.form->setVisible(Control::MainWindow, true);
    expect(shell.form->isVisible(Control::MainWindow), "shown");
    done = true;
  });
  // qWaitFor keeps the main thread's event loop running while the worker uses the form. join comes
  // only once done is set, with up to 20 seconds allowed.
  QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 20000));
  worker.join();
  QCOMPARE(failures, std::vector<std::string>{});
  // What the worker set is now visible on the GUI side. The log starts with the two appended lines
  // in Qt's "\n" form.
  QCOMPARE(shell.window->downloadButton->text(), QString::fromUtf8("正在"));
  QCOMPARE(shell.window->statusLabel->text(), QString::fromUtf8("新"));
  QCOMPARE(shell.window->imageUrlLog->toPlainText().left(4), QStringLiteral("a\nb\n"));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
