// The window's side of today's item pages: the option's tip, a cookies file chosen for the
// run, a page saved from the browser dropped onto the window, and what the window's jobs
// are told when they start.
#pragma once

#include <QString>

#include "engine/job_settings.h"
#include "shell/window_form.h"

class QMimeData;

namespace taotu {

// The local path of the saved item page (".htm"/".html") a drop carries, as a file's URL or
// as text (a file:// address or an absolute path); empty when it carries none.
QString savedPageOf(const QMimeData& dropped);
// Puts the saved page's path into the item-URL box and ticks 新版页面.
void openSavedPage(MainWindow& window, MainForm& form, const QString& path);

// Asks for a cookies file. One that cannot serve is named in a message box and changes
// nothing; one that serves goes with the window's jobs from now on and ticks 新版页面, since
// only the requests of today's pages carry cookies.
void importCookiesFile(MainWindow& window, const ShellServices& services);
// The window's jobs go without cookies again; 新版页面 stays as it is.
void forgetCookiesFile(MainWindow& window);
// The option's tip, the cookies button's caption and tip, after the window's cookies file.
void showCookiesFile(MainWindow& window);

// What a job started from the window is told: six connections and the cookies file.
JobSettings windowJobSettings(const MainWindow& window);

// The cookies button (import, or forget the file in use) and dropped saved pages.
void bindTodaysPages(MainWindow& window, MainForm& form, const ShellServices& services);

}  // namespace taotu
