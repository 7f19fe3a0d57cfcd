// A MainForm in memory for tests: it holds each control's state as the window would and
// keeps every call in order, so a test can assert whole sequences (captions, progress,
// status texts, log text). Safe to call from several job threads at once.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "form/main_form.h"

namespace taotu::test {

struct FormCall {
  std::string operation;  // "readText", "setText", "appendText", "setCaption", …
  Control control;
  Text text;              // the text written, or read back
  int number = 0;         // the position written or read, or the flag as 0/1
};

class RecordingForm : public MainForm {
 public:
  // Starts as the window starts: the item-URL box shows its placeholder, both options are
  // ticked, the button reads "立即下载", everything else is empty or 0.
  RecordingForm();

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

  // Set-up and inspection for tests; these are not recorded.
  void put(Control control, const Text& text);
  void tick(Control option, bool ticked);
  Text text(Control control) const;
  Text caption() const;
  bool disabled() const;
  int position() const;

  std::vector<FormCall> calls() const;
  // The values written by one operation to one control, in order.
  std::vector<Text> textsWritten(const std::string& operation, Control control) const;
  std::vector<int> positionsWritten() const;

 private:
  mutable std::mutex mutex_;
  std::map<Control, Text> texts_;
  std::map<Control, bool> ticked_;
  Text caption_;
  bool disabled_ = false;
  bool visible_ = true;
  int position_ = 0;
  std::vector<FormCall> calls_;
};

}  // namespace taotu::test
