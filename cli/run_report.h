// What taotu-cli says about the pictures of a run: a line for each failure, with -v one for
// every picture, the progress line's counts, a dry run's names, and with --json one object
// for every address; and the exit status the outcomes make.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "engine/job_settings.h"
#include "engine/shop/batch_tally.h"

namespace taotu {

struct ReportChoices {
  bool verbose = false;
  bool json = false;
  bool dryRun = false;
  int items = 1;           // addresses in the batch
  std::string saveFolder;  // absolute, UTF-8
};

class RunReport {
 public:
  RunReport(Console& console, std::FILE* out, ReportChoices choices);

  // Before each address's job.
  void begin(int item, const std::string& address);
  // What the job tells of the address's pictures: its folder (empty with smart sorting off),
  // the pictures a stage is about to store, and each picture's outcome.
  void folder(const Text& jobFolder);
  void found(int count);
  void heard(const PictureEvent& event);
  // The job the address started: "original", "todays" or "picture"; none for an address
  // refused before any job.
  void started(const std::string& mode);
  void refused();
  void stopped(JobStop stop, const Text& message);
  // The disk refused the job's write: "taotu-cli: FOLDER: no space left on the disk" (or that
  // the folder cannot be written), once in the run (items running beside it meet the same
  // disk), and the item failed.
  void diskRefused(DiskError error);
  // What the page says of the item (today's rules).
  void facts(const ItemFacts& facts);
  // After the job: the JSON object, when asked for.
  void end();

  int status() const { return status_; }
  // The exit status the last address's outcomes made.
  int itemStatus() const { return item_.status; }
  // An address whose page was not asked for (the archive holds it, its host refused, or the
  // disk refused an earlier item): with --json, an object saying so.
  void skipped(const std::string& address, const Text& key, ItemEnd why);
  // Marks the run with a status from outside any address (a listing refused).
  void mark(int status);

 private:
  struct Item {
    std::string address;
    std::string mode;
    Text jobFolder;
    bool sorted = false;
    std::string refusal;  // UTF-8
    int status = 0;
    int found = 0, stored = 0, existing = 0, failed = 0;
    size_t bytes = 0;
    std::vector<PictureEvent> pictures;
    std::vector<PictureEvent> documents;
    std::optional<ItemFacts> facts;
    std::chrono::steady_clock::time_point start;
  };

  void drawProgress();
  std::string json() const;

  Console& console_;
  std::FILE* out_;
  ReportChoices choices_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  size_t runBytes_ = 0;
  int index_ = 0;
  Item item_;
  int status_ = 0;
  bool diskSaid_ = false;
};

}  // namespace taotu
