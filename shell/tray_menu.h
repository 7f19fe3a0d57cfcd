// The tray icon and what its mouse actions do, the context menu "右键菜单" with its nine
// entries, and the window's presses and links that lead to the maker's pages.
#pragma once

#include <QSystemTrayIcon>

#include "shell/window_form.h"

class QMenu;

namespace taotu {

enum class MenuStyle { Window, Tray };

// The tray event type of an activation of the icon: 1 click, 2 double click, 3 context
// request; 0 for anything that makes no event.
int trayEventType(QSystemTrayIcon::ActivationReason reason);
// Type 2 hides a window in sight and shows a hidden or minimised one normal and in front;
// type 3 pops up the menu; the rest do nothing.
void trayEvent(int type, MainWindow& window, MainForm& form, const ShellServices& services);

// Built afresh for each pop-up; each entry's data is its number in the menu, 1 to 9.
QMenu* buildContextMenu(QWidget* owner);
void runMenuEntry(int entry, MainWindow& window, const ShellServices& services);
void popUpContextMenu(MenuStyle style, MainWindow& window, const ShellServices& services);

// "柯岫淘宝图片搬家工具" with the icon stored with the program; gone when the window closes.
QSystemTrayIcon* addTrayIcon(MainWindow& window, MainForm& form, const ShellServices& services);
// The window's right press, the community and status labels, and every link of the window.
void bindMenus(MainWindow& window, const ShellServices& services);

// A short message on the tray icon: a title and a line under it.
using TrayMessage = std::function<void(const QString& title, const QString& message)>;
// The window's own tray icon as a TrayMessage; nothing shows where it has no icon.
TrayMessage trayMessageOf(MainWindow& window);
// From now on a job started through services.platform that ends while the window is hidden
// or minimised shows "下载完成" and the count of new files the job put on the status label
// (no line when it counted none). Nothing shows while the window is shown.
void noticeJobEnds(MainWindow& window, WindowForm& form, ShellServices& services, TrayMessage show);

}  // namespace taotu
