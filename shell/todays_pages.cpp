/*
 * Links the window to today's item pages. A drop is narrowed to one saved-page path, which goes
 * into the item-URL box. The cookies button either imports a checked file or forgets it. The
 * chosen file lives in window.cookiesFile; showCookiesFile turns it into captions and tips, and
 * windowJobSettings passes it to each job as it starts.
 */
#include "shell/todays_pages.h"

#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "engine/refusal.h"
#include "engine/saved_page.h"
#include "services/http_fetch.h"

namespace taotu {

namespace {

const char* const optionTip =
    "按如今（2015年以后）的宝贝页面找图：//开头的地址和脚本数据中的图片都取原图，"
    "每张只下载一次，描述无论怎样给出都能找到。\n"
    "像浏览器一样发出请求，并带上导入的Cookies；在浏览器中保存的网页（.htm、.html）"
    "可以直接拖到窗口上。";

// A local path from a file URL on this machine; empty for anything else.
QString localPathOf(QUrl url) {
  if (!url.isLocalFile()) return {};
  if (url.host() == QStringLiteral("localhost")) url.setHost({});
  return url.host().isEmpty() ? url.toLocalFile() : QString();
}

}  // namespace

QString savedPageOf(const QMimeData& dropped) {
  QStringList paths;
  // Each URL adds one entry, empty for one that is not a local file; the loop below skips those
  // entries rather than stopping at them.
  for (const QUrl& url : dropped.urls()) paths << localPathOf(url);
  // The text is read only when the drop has no URLs, and only its first line: a leading slash
  // marks a plain absolute path, and anything else is tried as a file URL.
  if (paths.isEmpty() && dropped.hasText()) {
    const QString line = dropped.text().section(QLatin1Char('\n'), 0, 0).trimmed();
    paths << (line.startsWith(QLatin1Char('/')) ? line : localPathOf(QUrl(line)));
  }
  // The first path that names a saved page wins; several files with no saved page among them give
  // empty.
  for (const QString& path : paths) {
    if (!path.isEmpty() && namesSavedPage(fromQString(path))) return path;
  }
  return {};
}

void openSavedPage(MainWindow& window, MainForm& form, const QString& path) {
  form.setText(Control::ItemUrlBox, fromQString(path));
  window.todaysPagesOption->setChecked(true);
}

void importCookiesFile(MainWindow& window, const ShellServices& services) {
  const Text chosen =
      services.chooseCookiesFile(shellText("选择浏览器扩展导出的Cookies文件（cookies.txt）"));
  if (chosen.empty()) return;
  const Text problem = cookiesFileMessage(checkCookiesFile(chosen), chosen);
  if (!problem.empty()) {
    services.platform.showMessageBox(problem);
    return;
  }
  window.cookiesFile = chosen;
  window.todaysPagesOption->setChecked(true);
  showCookiesFile(window);
}

void forgetCookiesFile(MainWindow& window) {
  window.cookiesFile.clear();
  showCookiesFile(window);
}

void showCookiesFile(MainWindow& window) {
  // The tip is rebuilt from the fixed text each time, so the file line appears at most once,
  // however often a file is imported.
  QString tip = QString::fromUtf8(optionTip);
  if (window.cookiesFile.empty()) {
    window.cookiesButton->setText(QString::fromUtf8("导入Cookies…"));
    window.cookiesButton->setToolTip(
        QString::fromUtf8("导入浏览器扩展导出的cookies.txt（Netscape格式）：本次运行中"
                          "随新版页面的请求发送，不会保存，也不会写回。"));
  } else {
    const QString file = toQString(window.cookiesFile);
    tip += QString::fromUtf8("\nCookies文件：") + file;
    window.cookiesButton->setText(QString::fromUtf8("停用Cookies"));
    window.cookiesButton->setToolTip(QString::fromUtf8("正在使用Cookies文件：") + file +
                                     QString::fromUtf8("\n点击后不再使用它。"));
  }
  window.todaysPagesOption->setToolTip(tip);
}

JobSettings windowJobSettings(const MainWindow& window) {
  return {.parallel = usualParallel, .cookiesFile = window.cookiesFile};
}

void bindTodaysPages(MainWindow& window, MainForm& form, const ShellServices& services) {
  // The button follows cookiesFile, so one press imports and the next forgets.
  QObject::connect(window.cookiesButton, &QPushButton::clicked, &window, [&window, services] {
    if (window.cookiesFile.empty()) {
      importCookiesFile(window, services);
    } else {
      forgetCookiesFile(window);
    }
  });
  QObject::connect(&window, &MainWindow::savedPageDropped, &window,
                   [&window, &form](const QString& path) { openSavedPage(window, form, path); });
}

}  // namespace taotu
