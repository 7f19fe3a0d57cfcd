#include "shell/tray_menu.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include "shell/maker.h"

namespace taotu {

namespace {

struct Entry {
  const char* caption;  // nullptr: a separator
  const char* address;  // nullptr: no page to open
};

const Entry entries[] = {
    {"打开作者淘宝店", maker::shopPage},
    {"收藏作者淘宝店", maker::favouritesPage},
    {"淘宝导购中心", maker::guideSite},
    {nullptr, nullptr},
    {"打开官方网站", maker::makerSite},
    {"下载新版本", maker::releasePage},
    {maker::partnerCaption, maker::partnerPage},
    {nullptr, nullptr},
    {"关闭程序", nullptr},
};

}  // namespace

int trayEventType(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return 1;
    case QSystemTrayIcon::DoubleClick:
      return 2;
    case QSystemTrayIcon::Context:
      return 3;
    default:
      return 0;
  }
}

void trayEvent(int type, MainWindow& window, MainForm& form, const ShellServices& services) {
  if (type == 2) {
    if (form.isVisible(Control::MainWindow) && !window.isMinimized()) {
      form.setVisible(Control::MainWindow, false);
    } else {
      // Shown still minimised, the window would stay out of sight: it comes back whole and
      // in front.
      window.showNormal();
      window.raise();
      window.activateWindow();
    }
  } else if (type == 3) {
    popUpContextMenu(MenuStyle::Tray, window, services);
  }
}

QMenu* buildContextMenu(QWidget* owner) {
  auto* menu = new QMenu(QString::fromUtf8("右键菜单"), owner);
  menu->setObjectName(QString::fromUtf8("右键菜单"));
  int number = 0;
  for (const Entry& entry : entries) {
    ++number;
    QAction* action =
        entry.caption ? menu->addAction(QString::fromUtf8(entry.caption)) : menu->addSeparator();
    action->setData(number);
  }
  return menu;
}

void runMenuEntry(int entry, MainWindow& window, const ShellServices& services) {
  if (entry < 1 || entry > static_cast<int>(std::size(entries))) return;
  if (const char* address = entries[entry - 1].address) {
    services.openAddress(shellText(address));
  } else if (entries[entry - 1].caption) {
    // Closing is posted, so it happens once the current event is done.
    QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
  }
}

void popUpContextMenu(MenuStyle style, MainWindow& window, const ShellServices& services) {
  QPoint cursor = QCursor::pos();
  QMenu* menu = buildContextMenu(&window);
  QPoint corner = cursor + QPoint(3, 3);
  if (style == MenuStyle::Tray) {
    window.raise();
    window.activateWindow();
    // Right-aligned: the menu's top-right corner 5 pixels left of and above the cursor.
    corner = cursor - QPoint(5 + menu->sizeHint().width(), 5);
  }
  QAction* chosen = menu->exec(corner);
  int entry = chosen ? chosen->data().toInt() : 0;
  delete menu;
  runMenuEntry(entry, window, services);
}

QSystemTrayIcon* addTrayIcon(MainWindow& window, MainForm& form, const ShellServices& services) {
  auto* tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/taotu.ico")), &window);
  tray->setToolTip(QString::fromUtf8("柯岫淘宝图片搬家工具"));
  QObject::connect(tray, &QSystemTrayIcon::activated, &window,
                   [&window, &form, services](QSystemTrayIcon::ActivationReason reason) {
                     trayEvent(trayEventType(reason), window, form, services);
                   });
  QObject::connect(&window, &MainWindow::closed, tray, &QSystemTrayIcon::hide);
  // Where the desktop has no notification area the program runs without the icon.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray->show();
  return tray;
}

void bindMenus(MainWindow& window, const ShellServices& services) {
  QObject::connect(&window, &MainWindow::contextMenuRequested, &window,
                   [&window, services] { popUpContextMenu(MenuStyle::Window, window, services); });
  QObject::connect(&window, &MainWindow::statusLabelPressed, &window,
                   [services] { services.openAddress(shellText(maker::favouritesPage)); });
  QObject::connect(&window, &MainWindow::addressActivated, &window,
                   [services](const QString& address) {
                     services.openAddress(shellText(address.toUtf8().constData()));
                   });
}

TrayMessage trayMessageOf(MainWindow& window) {
  return [&window](const QString& title, const QString& message) {
    auto* tray = window.findChild<QSystemTrayIcon*>();
    if (tray && tray->isVisible()) tray->showMessage(title, message, tray->icon());
  };
}

void noticeJobEnds(MainWindow& window, WindowForm& form, ShellServices& services,
                   TrayMessage show) {
  services.platform.startWorker = [start = services.platform.startWorker,
                                   window = QPointer<MainWindow>(&window), &form,
                                   show](std::function<void()> job) {
    // The dispatch starts jobs on the user-interface thread, so the form may be read here.
    const int writesBefore = form.statusLabelWrites();
    start([job = std::move(job), window, &form, show, writesBefore] {
      job();
      // Only the user-interface thread looks at the window, and only while it exists.
      QMetaObject::invokeMethod(
          qApp,
          [window, &form, show, writesBefore] {
            if (!window || (window->isVisible() && !window->isMinimized())) return;
            // A job that counted nothing leaves an older text on the label.
            const bool counted = form.statusLabelWrites() != writesBefore;
            show(QString::fromUtf8("下载完成"), counted ? window->statusLabel->text() : QString());
          },
          Qt::QueuedConnection);
    });
  };
}

}  // namespace taotu
