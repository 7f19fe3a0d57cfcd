// The window's adapter of a job's events: it shows each one on a MainForm's controls exactly as
// the window always has (texts, bar positions, log lines, and the reads of the controls at the
// moments the job takes its choices).
#pragma once

#include <functional>
#include <set>

#include "engine/job_events.h"
#include "form/main_form.h"

namespace taotu {

// What a job started from the window tells its starter besides the controls.
struct FormListeners {
  // The job ended early, or found no picture of the item, with the words the user is shown.
  std::function<void(JobStop stop, const Text& message)> stopped{};
  // A page job ran its stages, before the download button is enabled again.
  std::function<void(const JobTally& tally)> ended{};
};

class FormEvents final : public JobEvents {
 public:
  explicit FormEvents(MainForm& form, FormListeners listeners = {});

  void jobStarted(JobKind kind) override;
  // Reads the choice's control. A job keeps what it read first: its later reads (the window's
  // job has always made them) change nothing of a job under way.
  void consult(Choice choice, JobChoices& choices) override;
  void pictureTaken(const Text& loggedAddress) override;
  void progress(int position) override;
  void logLine(const Text& line) override;
  void styleSheet(const Text& loggedAddress) override;
  void descriptionWorking(const Text& text) override;
  void description(const Text& html) override;
  void status(const Text& text) override;
  void stopped(JobStop stop, const Text& message) override;
  void itemEnded(const JobTally& tally) override;
  void jobEnded(JobKind kind) override;

 private:
  MainForm& form_;
  FormListeners listeners_;
  JobKind kind_ = JobKind::None;
  std::set<Choice> taken_;
};

}  // namespace taotu
