// Start-up on the user-interface thread, before the window is first shown: the control skin,
// the update check, the default save folder and the tray icon.
#pragma once

#include "shell/window_form.h"

class QCoreApplication;

namespace taotu {

// Qt's own buttons and dialogs ("确定", "取消", the file chooser) in Chinese, from Qt's
// translations where they are installed; false when none could be loaded.
bool useChineseQtTexts(QCoreApplication& application);
// Scheme 1: flat controls with a one-pixel frame of RGB(123, 158, 189) that react to the mouse.
void applyControlSkin(int scheme);
// Anything but the exact text "5.0" or nothing at all asks the user to fetch the new version.
void checkForUpdate(const Text& versionAddress, const ShellServices& services);
// The current folder; a folder inside an archiver's temporary "Rar$" folder gives the home folder.
void chooseDefaultSaveFolder(MainForm& form);
void startUp(MainWindow& window, MainForm& form, const ShellServices& services,
             const Text& versionAddress);
// Runs the message loop until the window closes, then ends the process at once: jobs still
// running are cut off where they stand, and no destructor runs under them.
[[noreturn]] void serveUntilClosed(MainWindow& window);

}  // namespace taotu
