// A window with its form and handlers bound to recording services instead of the desktop.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "services/encoding.h"
#include "shell/input_boxes.h"
#include "shell/todays_pages.h"
#include "shell/tray_menu.h"
#include "shell/window_form.h"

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

// The window with its jobs run for real, each on a thread of its own, into a fresh folder.
struct WindowWithJobs : ShellFixture {
  QTemporaryDir saveFolder;
  std::vector<std::thread> workers;
  std::atomic<int> ended = 0;

  WindowWithJobs() {
    form->setText(Control::SaveFolderBox, utf8ToText(saveFolder.path().toStdString()));
    runJob = [this](std::function<void()> job) {
      workers.emplace_back([this, job = std::move(job)] {
        job();
        ++ended;
      });
    };
  }
  ~WindowWithJobs() {
    for (std::thread& worker : workers) worker.join();
  }

  // Presses the download button for the address and waits until the job has ended.
  bool download(const std::string& address) {
    form->setText(Control::ItemUrlBox, address);
    const int before = ended;
    window->downloadButton->click();
    return QTest::qWaitFor([&] { return ended > before; }, 30000);
  }
};

}  // namespace taotu::test
