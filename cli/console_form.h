// The main window's controls for taotu-cli: the image-URL log's addresses go to standard
// output in UTF-8; its other lines (a summary, a refused document), the style sheets, message
// boxes, status label and a progress bar to standard error.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "engine/main_form.h"

namespace taotu {

class ConsoleForm : public MainForm {
 public:
  // Starts as the window starts: the placeholder in the item-URL box, both options ticked.
  // The progress bar is drawn on err only when drawProgress is set (err is a terminal).
  // Without out the log's addresses go nowhere; quiet keeps to err only the message boxes'
  // texts and errorLine's.
  ConsoleForm(std::FILE* out, std::FILE* err, bool drawProgress, bool quiet = false);

  Text readText(Control box) override;
  void setText(Control control, const Text& text) override;
  void appendText(Control box, const Text& text) override;
  void setCaption(Control button, const Text& caption) override;
  void setDisabled(Control control, bool disabled) override;
  bool isTicked(Control option) override;
  int readPosition(Control bar) override;
  void setPosition(Control bar, int position) override;
  bool isVisible(Control window) override;
  void setVisible(Control window, bool visible) override;

  // Set-up by the command line: a box's text and an option's tick.
  void put(Control control, const Text& text);
  void tick(Control option, bool ticked);

  // A message box's text, on standard error.
  void showMessage(const Text& message);
  // A line of the program's own (UTF-8, without its line end) on standard error, quiet or not.
  void errorLine(const std::string& utf8);
  // The same, unless quiet.
  void noteLine(const std::string& utf8);
  // What the progress bar shows after its percentage (UTF-8); redrawn at once.
  void progressNote(const std::string& utf8);
  // After each job: ends the output line, clears the progress bar and shows the status
  // label's last text (unless a message just said the same), then clears the label so that
  // the next job starts afresh.
  void endJob();

 private:
  // Each of these expects mutex_ held.
  void writeOut(const Text& text);
  void writeErr(const Text& text);
  void clearBar();
  void drawBar();

  std::mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
  bool drawProgress_;
  bool quiet_;
  std::string note_;
  bool barShown_ = false;
  // A CR that ended the last piece of output, held until it is known whether LF follows.
  bool pendingCr_ = false;
  bool outAtLineStart_ = true;
  std::map<Control, Text> texts_;
  std::map<Control, bool> ticked_;
  Text lastMessage_;  // shown during the job
  Text caption_;
  bool disabled_ = false;
  int position_ = 0;
};

}  // namespace taotu
