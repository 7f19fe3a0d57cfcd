/*
 * Maps each job event onto the window's controls. jobStarted records the job kind, which later
 * decides whether pictureTaken adds a line end, and jobStarted and jobEnded treat page jobs
 * differently from other kinds. consult reads a choice's control on every call but stores the
 * value only on that choice's first call, tracked in taken_.
 */
#include "form/form_events.h"

namespace taotu {

FormEvents::FormEvents(MainForm& form, FormListeners listeners)
    : form_(form), listeners_(std::move(listeners)) {}

void FormEvents::jobStarted(JobKind kind) {
  kind_ = kind;
  form_.setCaption(Control::DownloadButton, "正在下载中……");
  // Non-page jobs show the bar at 50 and leave the button enabled and the status label untouched.
  if (kind != JobKind::Page) {
    form_.setPosition(Control::ProgressBar, 50);
    return;
  }
  form_.setPosition(Control::ProgressBar, 1);
  form_.setDisabled(Control::DownloadButton, true);
  form_.setText(Control::StatusLabel, "");
}

void FormEvents::consult(Choice choice, JobChoices& choices) {
  // The second member of insert's result is true only on the first consult of this choice on this
  // object.
  const bool first = taken_.insert(choice).second;
  switch (choice) {
    case Choice::Address: {
      // The control is read even when the value is then discarded, so every consult reads the
      // control in the same way.
      const Text address = form_.readText(Control::ItemUrlBox);
      if (first) choices.address = address;
      break;
    }
    case Choice::SaveFolder: {
      const Text folder = form_.readText(Control::SaveFolderBox);
      if (first) choices.saveFolder = folder;
      break;
    }
    case Choice::PageImages: {
      const bool ticked = form_.isTicked(Control::PageImagesOption);
      if (first) choices.pageImages = ticked;
      break;
    }
    case Choice::SmartSorting: {
      const bool ticked = form_.isTicked(Control::SmartSortingOption);
      if (first) choices.smartSorting = ticked;
      break;
    }
  }
}

void FormEvents::pictureTaken(const Text& loggedAddress) {
  // One picture's job logs its address without a line end.
  form_.appendText(Control::ImageUrlLog,
                   kind_ == JobKind::Page ? concatText(loggedAddress, "\r\n") : loggedAddress);
}

void FormEvents::progress(int position) {
  form_.setPosition(Control::ProgressBar, position);
}

void FormEvents::logLine(const Text& line) {
  form_.appendText(Control::ImageUrlLog, concatText(line, "\r\n"));
}

void FormEvents::styleSheet(const Text& loggedAddress) {
  form_.appendText(Control::StyleSheetBox, concatText(loggedAddress, "\r\n\r\n"));
}

void FormEvents::descriptionWorking(const Text& text) {
  // The description box is the working buffer of the clean-up: each step is set and read back.
  form_.setText(Control::DescriptionBox, text);
  form_.readText(Control::DescriptionBox);
}

void FormEvents::description(const Text& html) {
  form_.setText(Control::DescriptionBox, html);
}

void FormEvents::status(const Text& text) {
  form_.setText(Control::StatusLabel, text);
}

void FormEvents::stopped(JobStop stop, const Text& message) {
  // With no listener set, the event does nothing.
  if (listeners_.stopped) listeners_.stopped(stop, message);
}

void FormEvents::itemEnded(const JobTally& tally) {
  if (listeners_.ended) listeners_.ended(tally);
}

void FormEvents::jobEnded(JobKind kind) {
  form_.setPosition(Control::ProgressBar, 100);
  form_.setCaption(Control::DownloadButton, "立即下载");
  // A non-page job leaves the bar at 100; a page job enables the button again and resets the bar
  // to 0.
  if (kind != JobKind::Page) return;
  form_.setDisabled(Control::DownloadButton, false);
  form_.setPosition(Control::ProgressBar, 0);
}

}  // namespace taotu
