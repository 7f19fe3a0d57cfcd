// Batches through the engine's entrance: items side by side tell what they tell one at a time,
// each whole and in the batch's order; an item a face holds back is never asked for.
#include "engine/batch.h"

#include <gtest/gtest.h>

#include "tests/engine/job_harness.h"
#include "tests/support/recording_events.h"

namespace taotu::test {
namespace {

// Every item's events, and the batch's own calls in the order they came.
class RecordingBatch : public BatchEvents {
 public:
  RecordingBatch(size_t items, std::set<size_t> held = {}) : items(items), held_(std::move(held)) {}
  bool mayStart(size_t index) override {
    asked.push_back(index);
    return !held_.contains(index);
  }
  JobEvents& itemEvents(size_t index) override { return items[index]; }
  void itemBegins(size_t index) override { calls.push_back("begins " + std::to_string(index)); }
  void itemEnds(size_t index, JobKind kind) override {
    calls.push_back("ends " + std::to_string(index) + " " + std::to_string(static_cast<int>(kind)));
  }
  void itemSkipped(size_t index) override { calls.push_back("skipped " + std::to_string(index)); }

  std::vector<RecordingEvents> items;
  std::vector<size_t> asked;       // mayStart, in the order asked
  std::vector<std::string> calls;  // the tellings, in the order told

 private:
  std::set<size_t> held_;
};

struct BatchRun {
  std::map<Text, std::string> tree;
  std::vector<std::vector<std::string>> items;
  std::vector<size_t> asked;
  std::vector<std::string> calls;
};

class Batches : public ::testing::Test {
 protected:
  Batches() {
    site.serveItem({"/item.htm?id=1", "/item.htm?id=2", "/item.htm?id=3"});
    site.server.on("/img/sku.jpg", Reply{.status = 404, .body = "gone"});
  }

  BatchRun run(const std::vector<std::string>& targets, int transfers, bool todays = false,
               std::set<size_t> held = {}) {
    TempFolder save;
    std::vector<JobRequest> requests;
    for (const std::string& target : targets)
      requests.push_back(
          {.choices = {.address = site.server.url(target), .saveFolder = save.text()},
           .settings = {.todaysPages = todays}});
    RecordingBatch batch(requests.size(), std::move(held));
    runBatch(requests, transfers, batch);
    BatchRun run{savedTree(save.path()), {}, batch.asked, batch.calls};
    for (const RecordingEvents& item : batch.items) {
      std::vector<std::string> lines;
      for (const std::string& line : item.lines)
        lines.push_back(replaceAll(line, save.text(), "<save>"));
      run.items.push_back(lines);
    }
    return run;
  }

  Site site;
};

TEST_F(Batches, SideBySideTellWhatOneAtATimeTells) {
  // Two items sharing every picture, the first again (its folder now full), a page that is not
  // there, one picture, and an item with a picture that fails.
  const std::vector<std::string> targets = {"/item.htm?id=1", "/item.htm?id=2", "/item.htm?id=1",
                                            "/gone.htm?id=9", "/img/main1.jpg", "/item.htm?id=3"};
  for (const bool todays : {false, true}) {
    SCOPED_TRACE(todays);
    const BatchRun one = run(targets, 1, todays);
    EXPECT_GT(one.tree.size(), 40u);
    ASSERT_EQ(one.items.size(), targets.size());
    EXPECT_FALSE(one.items[0].empty());
    for (const int transfers : {6, 16}) {
      SCOPED_TRACE(transfers);
      const BatchRun many = run(targets, transfers, todays);
      EXPECT_EQ(many.tree, one.tree);
      EXPECT_EQ(many.asked, one.asked);
      EXPECT_EQ(many.calls, one.calls);
      for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(firstDifference(many.items[i], one.items[i]), "") << "item " << i;
    }
  }
}

TEST_F(Batches, AnItemHeldBackIsNeverAskedFor) {
  for (const int transfers : {1, 6}) {
    SCOPED_TRACE(transfers);
    const int before = site.server.count("/item.htm?id=2");
    const BatchRun got =
        run({"/item.htm?id=1", "/item.htm?id=2", "/item.htm?id=3"}, transfers, false, {1});
    EXPECT_EQ(site.server.count("/item.htm?id=2"), before);
    EXPECT_TRUE(got.items[1].empty());
    EXPECT_EQ(got.asked, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(got.calls, (std::vector<std::string>{"begins 0", "ends 0 2", "skipped 1", "begins 2",
                                                   "ends 2 2"}));
  }
}

}  // namespace
}  // namespace taotu::test
