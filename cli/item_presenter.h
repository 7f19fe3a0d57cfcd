// What taotu-cli makes of one address's job events: the log and style sheets on the terminal,
// the progress bar, messages for a job that stopped, and every picture to the run's report.
#pragma once

#include "cli/console.h"
#include "cli/run_report.h"
#include "engine/job_events.h"

namespace taotu {

class ItemPresenter final : public JobEvents {
 public:
  ItemPresenter(Console& console, RunReport& report) : console_(console), report_(report) {}

  void jobStarted(JobKind kind) override;
  void itemStarted(const Text& key, const Text& jobFolder) override;
  void found(PageStage stage, int count) override;
  void pictureTaken(const Text& loggedAddress) override;
  void picture(const PictureEvent& event) override;
  void progress(int position) override;
  void logLine(const Text& line) override;
  void styleSheet(const Text& loggedAddress) override;
  void status(const Text& text) override;
  void stopped(JobStop stop, const Text& message) override;
  void itemFacts(const ItemFacts& facts) override;
  void itemEnded(const JobTally& tally) override;
  void jobEnded(JobKind kind) override;

  // Before each item's events.
  void begin() { hostRefused_ = diskRefused_ = false; }
  // The job stopped because the marketplace refused its page (see isHostRefusal).
  bool hostRefused() const { return hostRefused_; }
  // The job stopped because the disk refused a write.
  bool diskRefused() const { return diskRefused_; }

 private:
  Console& console_;
  RunReport& report_;
  JobKind kind_ = JobKind::None;
  bool hostRefused_ = false;
  bool diskRefused_ = false;
};

}  // namespace taotu
