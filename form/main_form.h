// The main window's controls as the window's job reads and writes them (see form_events.h).
// The Qt window and the tests' recording form implement it.
#pragma once

#include <functional>

#include "services/text.h"

namespace taotu {

// Controls by role; the window names them 编辑框4, 编辑框2, 选择框1 … (see shell/).
enum class Control {
  ItemUrlBox,          // 编辑框4
  SaveFolderBox,       // 编辑框2
  PageImagesOption,    // 选择框1
  SmartSortingOption,  // 选择框2
  DownloadButton,      // 按钮2
  ProgressBar,         // 进度条1
  StatusLabel,         // 透明标签4
  ImageUrlLog,         // 编辑框3
  StyleSheetBox,       // 编辑框1
  DescriptionBox,      // 编辑框5
  MainWindow,
  TodaysPagesOption,  // 选择框3, "新版页面": the rules of today's item pages
  VideosOption,       // 选择框4, "下载视频": with today's rules, the item's videos too
};

// Every call may come from any thread and has acted on the control when it returns.
// No lock is taken across calls: of two writers the later one wins.
class MainForm {
 public:
  virtual ~MainForm() = default;

  // The whole text of an edit box, byte for byte as set or typed (a typed line break is CR LF).
  virtual Text readText(Control box) = 0;
  // Replaces the whole text of an edit box or the status label.
  virtual void setText(Control control, const Text& text) = 0;
  // Moves the caret to the end, scrolls there and inserts the text, adding nothing.
  virtual void appendText(Control box, const Text& text) = 0;
  virtual void setCaption(Control button, const Text& caption) = 0;
  virtual void setDisabled(Control control, bool disabled) = 0;
  virtual bool isTicked(Control option) = 0;
  // The stored position, which setPosition holds to 0..32767; the bar shows 0..100 of it.
  virtual int readPosition(Control bar) = 0;
  virtual void setPosition(Control bar, int position) = 0;
  virtual bool isVisible(Control window) = 0;
  virtual void setVisible(Control window, bool visible) = 0;
};

// What the window's job asks of the platform besides the controls.
struct Platform {
  // A task-modal box with the caption "信息：" and one OK button; returns when it is closed.
  std::function<void(const Text& message)> showMessageBox;
  // Runs a job on a new worker thread that nobody waits for.
  std::function<void(std::function<void()> job)> startWorker;
};

}  // namespace taotu
