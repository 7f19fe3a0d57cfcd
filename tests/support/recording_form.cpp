/*
 * Implements the recording form. Each MainForm override takes the one mutex, appends a FormCall
 * holding the value read or written, then reads or updates the stored state. The set-up and
 * inspection methods take the same lock but append nothing, so calls() holds only what the code
 * under test did. Caption, disabled flag, position and visibility are each one value shared by
 * every control: the control argument reaches only the record.
 */
#include "tests/support/recording_form.h"

#include <algorithm>

#include "engine/dispatch.h"

namespace taotu::test {


RecordingForm::RecordingForm() {
  texts_[Control::ItemUrlBox] = itemUrlPlaceholder;
  ticked_[Control::PageImagesOption] = true;
  ticked_[Control::SmartSortingOption] = true;
  caption_ = "立即下载";
}

// operator[] inserts an empty text for a box never written, so reading it returns, and records, an
// empty text.
Text RecordingForm::readText(Control box) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"readText", box, texts_[box]});
  return texts_[box];
}

void RecordingForm::setText(Control control, const Text& text) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"setText", control, text});
  texts_[control] = text;
}

void RecordingForm::appendText(Control box, const Text& text) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"appendText", box, text});
  texts_[box] += text;
}

void RecordingForm::setCaption(Control button, const Text& caption) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"setCaption", button, caption});
  caption_ = caption;
}

void RecordingForm::setDisabled(Control control, bool disabled) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"setDisabled", control, {}, disabled});
  disabled_ = disabled;
}

// An option never ticked by the constructor or tick() is inserted as false.
bool RecordingForm::isTicked(Control option) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"isTicked", option, {}, ticked_[option]});
  return ticked_[option];
}

int RecordingForm::readPosition(Control bar) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"readPosition", bar, {}, position_});
  return position_;
}

void RecordingForm::setPosition(Control bar, int position) {
  std::lock_guard lock(mutex_);
  // Clamps before recording, so positionsWritten() shows what was stored: 40000 becomes 32767 and
  // -5 becomes 0.
  position_ = std::clamp(position, 0, 32767);
  calls_.push_back({"setPosition", bar, {}, position_});
}

bool RecordingForm::isVisible(Control window) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"isVisible", window, {}, visible_});
  return visible_;
}

void RecordingForm::setVisible(Control window, bool visible) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"setVisible", window, {}, visible});
  visible_ = visible;
}

void RecordingForm::put(Control control, const Text& text) {
  std::lock_guard lock(mutex_);
  texts_[control] = text;
}

void RecordingForm::tick(Control option, bool ticked) {
  std::lock_guard lock(mutex_);
  ticked_[option] = ticked;
}

// Uses find because this method is const. An unseen control gives an empty text and is not
// inserted.
Text RecordingForm::text(Control control) const {
  std::lock_guard lock(mutex_);
  const auto found = texts_.find(control);
  return found == texts_.end() ? Text{} : found->second;
}

Text RecordingForm::caption() const {
  std::lock_guard lock(mutex_);
  return caption_;
}

bool RecordingForm::disabled() const {
  std::lock_guard lock(mutex_);
  return disabled_;
}

int RecordingForm::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

std::vector<FormCall> RecordingForm::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Matches both operation and control. The text of reads and flag calls is the value read or left
// empty.
std::vector<Text> RecordingForm::textsWritten(const std::string& operation,
                                              Control control) const {
  std::lock_guard lock(mutex_);
  std::vector<Text> written;
  for (const FormCall& call : calls_)
    if (call.operation == operation && call.control == control) written.push_back(call.text);
  return written;
}

// Takes every setPosition call, whatever bar it named.
std::vector<int> RecordingForm::positionsWritten() const {
  std::lock_guard lock(mutex_);
  std::vector<int> written;
  for (const FormCall& call : calls_)
    if (call.operation == "setPosition") written.push_back(call.number);
  return written;
}

}  // namespace taotu::test
