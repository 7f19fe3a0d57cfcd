// Closing the window while a picture is still downloading ends the process at once and
// cleanly: the test runs itself a second time as the program and closes it mid-download.
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "shell/startup.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_server.h"

using namespace taotu;

namespace {

// The program as main() runs it, with a download under way when "关闭程序" is chosen.
int runProgramClosedMidDownload() {
  test::TestServer server;
  server.on("/slow.jpg", {.body = "picture", .stallMillis = 30000});
  QTemporaryDir folder;
  MainWindow window;
  WindowForm form(window);
  ShellServices services = desktopServices();
  bindInputBoxes(window, form, services);
  bindMenus(window, services);
  addTrayIcon(window, form, services);
  window.show();
  form.setText(Control::SaveFolderBox, utf8ToText(folder.path().toStdString()));
  form.setText(Control::ItemUrlBox, server.url("/slow.jpg"));
  window.downloadButton->click();
  // A second worker keeps calling the window, so one call is pending when the loop ends.
  std::thread([&form] {
    for (int i = 0;; ++i) form.setPosition(Control::ProgressBar, i % 100);
  }).detach();
  if (!QTest::qWaitFor([&] { return server.count("/slow.jpg") == 1; }, 10000)) return 3;
  runMenuEntry(9, window, services);
  serveUntilClosed(window);
}

}  // namespace

class ShutdownTest : public QObject {
  Q_OBJECT

 private slots:
  void closingMidDownloadEndsAtOnce() {
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(), {"--program"});
    // The stalled picture would take 30 s: the program must not wait for it.
    QVERIFY(program.waitForFinished(20000));
    const QByteArray output = program.readAll();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!output.contains("Sanitizer") && !output.contains("terminate"), output.constData());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--program") return runProgramClosedMidDownload();
  ShutdownTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "shutdown_test.moc"
