// taotu's window: creates the window hidden, runs start-up, shows it and serves it until it
// closes, then ends the process at once, cutting off any job still running.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "shell/input_boxes.h"
#include "shell/main_form.h"
#include "shell/maker.h"
#include "shell/startup.h"
#include "shell/tray_menu.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Hiding the window from the tray must not end the program; only closing it does.
  app.setQuitOnLastWindowClosed(false);
  taotu::MainWindow window;
  taotu::WindowForm form(window);
  taotu::ShellServices services = taotu::desktopServices();
  taotu::bindInputBoxes(window, form, services);
  taotu::bindMenus(window, services);
  QObject::connect(&window, &taotu::MainWindow::closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  taotu::startUp(window, form, services, taotu::shellText(taotu::maker::versionDocument));
  window.show();
  int code = app.exec();
  // Workers may still be running, some waiting on a call the window will never serve: no
  // destructor runs under them.
  std::fflush(nullptr);
  std::_Exit(code);
}
