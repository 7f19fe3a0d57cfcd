#include "shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "services/encoding.h"
#include "services/files.h"
#include "services/http_fetch.h"
#include "services/text.h"
#include "shell/maker.h"
#include "shell/tray_menu.h"

namespace taotu {

bool useChineseQtTexts(QCoreApplication& application) {
  // Owned by the application, so it lives as long as the texts it gives.
  auto* translator = new QTranslator(&application);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void applyControlSkin(int scheme) {
  if (scheme != 1) return;
  qApp->setStyleSheet(QStringLiteral(R"(
QPushButton { border: 1px solid rgb(123, 158, 189); background: rgb(247, 250, 253); padding: 0 4px; }
QPushButton:hover { background: rgb(223, 235, 247); }
QPushButton:pressed { background: rgb(196, 216, 236); }
QPushButton:disabled { color: rgb(150, 150, 150); background: rgb(240, 240, 240); }
QPushButton:focus { border-color: rgb(60, 110, 160); }
QLineEdit, QPlainTextEdit, QTextBrowser { border: 1px solid rgb(123, 158, 189); }
QLineEdit:hover, QPlainTextEdit:hover { border-color: rgb(60, 110, 160); }
QLineEdit:disabled { background: rgb(240, 240, 240); }
QPlainTextEdit[grey="true"] { background: rgb(236, 236, 236); }
QCheckBox:hover { color: rgb(40, 90, 140); }
QProgressBar { border: 1px solid rgb(123, 158, 189); background: white; }
QProgressBar::chunk { background: rgb(123, 158, 189); }
)"));
}

void checkForUpdate(const Text& versionAddress, const ShellServices& services) {
  Text newest = bytesToText(fetchUrl(versionAddress));
  if (newest.empty() || compareText(newest, maker::currentVersion) == 0) return;
  services.platform.showMessageBox(shellText("请下载最新版本"));
  services.openAddress(shellText(maker::downloadPage));
}

void chooseDefaultSaveFolder(MainForm& form) {
  form.setText(Control::SaveFolderBox, currentDirectory());
  // A program started from inside an archive runs in the archiver's temporary folder, which
  // goes away with it; there is no drive c here, so the home folder takes its place.
  if (findText(form.readText(Control::SaveFolderBox), "Rar$") != -1) {
    form.setText(Control::SaveFolderBox, utf8ToText(QDir::homePath().toStdString()));
  }
}

void startUp(MainWindow& window, MainForm& form, const ShellServices& services,
             const Text& versionAddress) {
  applyControlSkin(1);
  checkForUpdate(versionAddress, services);
  chooseDefaultSaveFolder(form);
  addTrayIcon(window, form, services);
}

void serveUntilClosed(MainWindow& window) {
  // Hiding the window from the tray must not end the program; only closing it does.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&window, &MainWindow::closed, qApp, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  int code = QApplication::exec();
  // Workers may still run, some waiting on a call the window will never serve.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace taotu
