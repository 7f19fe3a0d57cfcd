// WindowForm, the MainForm a job's events are shown on (any thread may call it, and a call has
// acted on the control when it returns), what the window shows when a job ends, and the
// desktop's services as the shell uses them.
#pragma once

#include <array>
#include <functional>

#include "engine/job_settings.h"
#include "form/main_form.h"
#include "shell/main_window.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace taotu {

// What the shell asks of the desktop; the real ones come from desktopServices(), tests put
// recorders in their place.
struct ShellServices {
  Platform platform;  // showMessageBox and startWorker, as the dispatch uses them
  // Hands an address to the system's default handler; the result is ignored.
  std::function<void(const Text& address)> openAddress;
  // Shows a folder in the file manager; the result is ignored.
  std::function<void(const Text& folder)> openFolder;
  // A modal folder chooser: the chosen folder's full path, or empty when cancelled.
  std::function<Text(const Text& title)> chooseFolder;
  // A modal chooser of one existing cookies file: its full path, or empty when cancelled.
  std::function<Text(const Text& title)> chooseCookiesFile;
};

ShellServices desktopServices();

// "信息：", one OK button, no icon, modal for the whole program.
void showMessageBox(const Text& message);
void openAddress(const Text& address);

// UTF-8 of the window's own literals as Text.
Text shellText(const char* utf8);
// Text as the window shows it and back, losslessly.
QString toQString(const Text& text);
Text fromQString(const QString& text);

// What the status label shows of a text: the whole of it where it fits two lines of the label; else
// its first part (up to the first "：", "（" or "，") with "…", cut to the label's width if still
// too long.
QString statusShortForm(const QLabel& label, const QString& whole);

// When a page job ends: why nothing is new on the status label (the count stays where there
// is one), and a line in the image-URL log when the item page gave the original rules no
// picture.
void showJobEnd(MainForm& form, const JobTally& tally);

class WindowForm : public MainForm {
 public:
  explicit WindowForm(MainWindow& window);

  Text readText(Control box) override;
  // A status text too long for the label shows its short form there and the whole in the
  // label's tip.
  void setText(Control control, const Text& text) override;
  void appendText(Control box, const Text& text) override;
  void setCaption(Control button, const Text& caption) override;
  void setDisabled(Control control, bool disabled) override;
  bool isTicked(Control option) override;
  int readPosition(Control bar) override;
  void setPosition(Control bar, int position) override;
  bool isVisible(Control window) override;
  void setVisible(Control window, bool visible) override;

  // How often the status label has been set so far; user-interface thread only. Two readings
  // tell whether a job wrote its count in between.
  int statusLabelWrites() const { return statusLabelWrites_; }

 private:
  // What a box was last given, so that it reads back byte for byte until the user edits it.
  struct Shown {
    Text text;
    bool valid = false;
  };
  template <class F>
  auto onUiThread(F f);
  Shown& shownFor(Control box);
  // The one place where a role names its widget.
  QWidget* widgetFor(Control control) const;
  QPlainTextEdit* multiLineBox(Control box) const;
  QLineEdit* lineBox(Control box) const;
  QString widgetText(Control box) const;
  void show(Control box, const Text& text);
  Text read(Control box);

  MainWindow& window_;
  std::array<Shown, static_cast<size_t>(Control::VideosOption) + 1> shown_;
  // True while the form itself changes a box, so that only the user's edits forget a text.
  bool formEditing_ = false;
  int position_ = 0;
  int statusLabelWrites_ = 0;
};

}  // namespace taotu
