// The window's image-URL log under load: a worker thread appends N log lines through the Qt
// MainForm while a 1 ms timer on the UI thread measures how late the event loop serves it.
// Prints "lines-per-second longest-stall-ms".
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include "shell/window_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  taotu::MainWindow window;
  taotu::WindowForm form(window);
  window.show();

  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestStall = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longestStall = std::max(longestStall, now - lastTick);
    lastTick = now;
  });

  std::atomic<qint64> took{0};
  std::thread worker;
  QTimer::singleShot(0, [&] {
    clock.start();
    ticker.start(1);
    worker = std::thread([&] {
      QElapsedTimer writing;
      writing.start();
      for (int i = 1; i <= lines; ++i)
        form.appendText(taotu::Control::ImageUrlLog,
                        "http://img.alicdn.com/imgextra/i4/2200000/TB2x" + std::to_string(i) +
                            "_!!0-item_pic.jpg\r\n");
      took = writing.nsecsElapsed();
      QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
  });
  app.exec();
  worker.join();
  std::cout << static_cast<long long>(lines / (took / 1e9)) << " " << longestStall / 1e6 << "\n";
  return 0;
}
