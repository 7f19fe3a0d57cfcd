#include "shell/tray_menu.h"

#include <QCursor>
#include <QMenu>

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
    form.setVisible(Control::MainWindow, !form.isVisible(Control::MainWindow));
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

}  // namespace taotu
