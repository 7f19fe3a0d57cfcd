// taotu's window: creates the window hidden, runs start-up, shows it and serves it until it
// closes; then the process ends at once, cutting off any job still running.
#include <QApplication>

#include "shell/batch_jobs.h"
#include "shell/input_boxes.h"
#include "shell/maker.h"
#include "shell/startup.h"
#include "shell/todays_pages.h"
#include "shell/tray_menu.h"
#include "shell/window_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  taotu::useChineseQtTexts(app);
  taotu::MainWindow window;
  taotu::WindowForm form(window);
  taotu::ShellServices services = taotu::desktopServices();
  // Before the bindings take their copies of the services.
  taotu::noticeJobEnds(window, form, services, taotu::trayMessageOf(window));
  taotu::bindInputBoxes(window, form, services);
  taotu::bindMenus(window, services);
  taotu::bindTodaysPages(window, form, services);
  taotu::bindBatchDialog(window, form);
  taotu::startUp(window, form, services, taotu::shellText(taotu::maker::versionDocument));
  window.show();
  taotu::serveUntilClosed(window);
}
