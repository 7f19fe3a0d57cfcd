// A window with its form and handlers bound to recording services instead of the desktop.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>
#include <mutex>
#include <vector>

#include "services/encoding.h"
#include "shell/input_boxes.h"
#include "shell/main_form.h"
#include "shell/todays_pages.h"
#include "shell/tray_menu.h"

namespace taotu::test {

struct Recorder {
  std::mutex mutex;
  std::vector<std::string> calls;  // "message:…", "open:…", "folder:…", "worker:<item box>"
  Text chosenFolder;
  Text chosenCookiesFile;

  void add(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

struct ShellFixture {
  Recorder recorder;
  std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
  std::unique_ptr<WindowForm> form = std::make_unique<WindowForm>(*window);
  ShellServices services;
  std::function<void(std::function<void()> job)> runJob;

  ShellFixture() {
    services.platform.showMessageBox = [this](const Text& m) {
      recorder.add("message:" + textToUtf8(m));
    };
    // Unless runJob is set, the job is not run: what matters is that it started, and what
    // the box held then.
    services.platform.startWorker = [this](std::function<void()> job) {
      if (runJob) return runJob(std::move(job));
      recorder.add("worker:" + textToUtf8(form->readText(Control::ItemUrlBox)));
    };
    services.openAddress = [this](const Text& a) { recorder.add("open:" + textToUtf8(a)); };
    services.openFolder = [this](const Text& f) { recorder.add("folder:" + textToUtf8(f)); };
    services.chooseFolder = [this](const Text&) { return recorder.chosenFolder; };
    services.chooseCookiesFile = [this](const Text&) { return recorder.chosenCookiesFile; };
    bindInputBoxes(*window, *form, services);
    bindTodaysPages(*window, *form, services);
  }

  // The window's handlers hold the form: the window goes first.
  ~ShellFixture() { window.reset(); }

  // Focus rules need an active window.
  bool showActive() {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
  }
};

}  // namespace taotu::test
