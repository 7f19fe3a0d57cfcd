// A job's events in memory for tests: each event as one line, in the order told, so that a test
// can compare whole runs.
#pragma once

#include <string>
#include <vector>

#include "engine/batch.h"
#include "engine/job_events.h"

namespace taotu::test {

class RecordingEvents : public JobEvents {
 public:
  void jobStarted(JobKind kind) override { add("jobStarted", static_cast<int>(kind)); }
  void itemStarted(const Text& key, const Text& jobFolder) override {
    add("itemStarted " + key + " " + jobFolder);
  }
  void found(PageStage stage, int count) override {
    add("found " + std::to_string(static_cast<int>(stage)), count);
  }
  void pictureTaken(const Text& address) override { add("pictureTaken " + address); }
  void picture(const PictureEvent& e) override {
    add("picture " + e.address + " " + e.file + " " + std::to_string(static_cast<int>(e.stage)) +
        " " + std::to_string(static_cast<int>(e.outcome)) + " " + e.reason + " " +
        std::to_string(e.bytes) + (e.document ? " document" : "") + (e.itemPage ? " page" : ""));
  }
  void progress(int position) override { add("progress", position); }
  void logLine(const Text& line) override { add("logLine " + line); }
  void styleSheet(const Text& address) override { add("styleSheet " + address); }
  void descriptionWorking(const Text& text) override { add("descriptionWorking " + text); }
  void description(const Text& html) override { add("description " + html); }
  void status(const Text& text) override { add("status " + text); }
  void stopped(JobStop stop, const Text& message) override {
    add("stopped " + message, static_cast<int>(stop));
  }
  void itemFacts(const ItemFacts& f) override {
    add("itemFacts " + f.address + " " + f.key + " " + f.title + " " + f.shop + " " + f.price,
        static_cast<int>(f.choices.size()));
  }
  void itemEnded(const JobTally& t) override {
    add("itemEnded " + std::to_string(t.stored) + " " + std::to_string(t.existing) + " " +
        std::to_string(t.failed) + " " + std::to_string(t.noItemPicture) +
        std::to_string(t.noItemPictureSaid));
  }
  void jobEnded(JobKind kind) override { add("jobEnded", static_cast<int>(kind)); }

  std::vector<std::string> lines;

 private:
  void add(const std::string& line, int number) { add(line + " " + std::to_string(number)); }
  void add(const std::string& line) { lines.push_back(line); }
};

// A batch whose items each record their events, and nothing else: for tests that look at the
// server or the tree rather than at what a batch tells.
class SilentBatch final : public BatchEvents {
 public:
  explicit SilentBatch(size_t items) : items_(items) {}
  JobEvents& itemEvents(size_t index) override { return items_[index]; }

 private:
  std::vector<RecordingEvents> items_;
};

}  // namespace taotu::test
