// Whole jobs against servers that trickle, send without end, never answer or announce far
// more than they send: each job ends (bounded by the limits, not by the clock of the test),
// stores every sound picture under the name it has when the hostile ones fail, and leaves
// nothing but its tree in the save folder. And a job of the rules the program has always had
// keeps one connection on each of its threads.
#include <gtest/gtest.h>

#include <functional>

#include "services/http_fetch.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// What the hostile servers do, one to each picture that turns hostile.
const std::vector<Reply> hostileReplies = {
    Reply{.body = std::string(50, 't'), .trickleMillis = 1000},
    Reply{.body = std::string(65536, 'e'), .contentLength = false, .endless = true},
    Reply{.body = "late", .stallMillis = 60000},
    Reply{.body = "short", .announcedLength = 1L << 30},
};

struct ModeCase {
  const char* name;
  // Serves the item with every picture sound; gives the page's address and the pictures that
  // turn hostile.
  std::function<std::string(Site&, std::vector<std::string>& hostile)> serve;
  bool todays;
};

std::string originalItem(Site& site, std::vector<std::string>& hostile) {
  site.serveItem({"/item.htm?id=5201314"});
  hostile = {"/img/main2.jpg", "/d/p3.jpg", "/c/icon.png", "/d/b.gif"};
  return site.server.url("/item.htm?id=5201314");
}

std::string todaysItem(Site& site, std::vector<std::string>& hostile) {
  const Era era = eras().front();
  const std::string address = serveEra(site, era);
  hostile = {era.item[1].address, era.described[0].address, era.sheetPictures[0].address,
             era.item.back().address};
  return address;
}

class HostileJobs : public ::testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    saved_ = fetchLimits();
    FetchLimits limits = saved_;
    // Long enough that a sound answer on a loaded machine (a sanitizer build beside other
    // tests) is never taken for a stalled one or a trickle.
    limits.connectSeconds = 4;
    limits.stallSeconds = 4;
    limits.lowSpeedSeconds = 4;
    limits.maxBodyBytes = 8 << 20;
    setFetchLimits(limits);
  }
  void TearDown() override { setFetchLimits(saved_); }
  FetchLimits saved_;
};

std::map<Text, std::string> runJob(const ModeCase& c, const std::string& address, int parallel) {
  TempFolder parent;
  const std::filesystem::path folder = parent.path() / "save";
  std::filesystem::create_directory(folder);
  RecordingForm form;
  form.tick(Control::PageImagesOption, true);
  form.tick(Control::SmartSortingOption, true);
  form.put(Control::ItemUrlBox, address);
  form.put(Control::SaveFolderBox, utf8ToText(folder.string()));
  runPageJob(form, JobSettings{.parallel = parallel, .todaysPages = c.todays});
  // Nothing beside the save folder, no temporary file in it.
  EXPECT_EQ(savedTree(parent.path()).size(), savedTree(folder).size() + 1);
  for (const auto& [name, bytes] : savedTree(folder))
    EXPECT_EQ(name.find(".taotu-"), Text::npos) << name;
  return savedTree(folder);
}

TEST_P(HostileJobs, EndAndStoreWhatIsSound) {
  const ModeCase& c = GetParam();
  Site site;
  std::vector<std::string> hostile;
  const std::string address = c.serve(site, hostile);
  // The same job where those pictures are plainly missing.
  for (const std::string& target : hostile) site.server.on(target, Reply{.status = 404});
  const std::map<Text, std::string> expected = runJob(c, address, 1);
  for (size_t i = 0; i < hostile.size(); ++i) site.server.on(hostile[i], hostileReplies[i]);
  // On several connections too: a sound picture queued behind a silent one is not taken for
  // silent itself.
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    EXPECT_EQ(runJob(c, address, parallel), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(BothRules, HostileJobs,
                         ::testing::Values(ModeCase{"original", originalItem, false},
                                           ModeCase{"todays", todaysItem, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The item of the whole-job tests, every answer keeping its connection.
TEST(KeptConnections, OneForEachThreadOfAJob) {
  Site site;
  site.serveItem({"/item.htm?id=5201314"});
  site.server.keepEveryConnection();
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    TempFolder save;
    RecordingForm form;
    form.tick(Control::PageImagesOption, true);
    form.tick(Control::SmartSortingOption, true);
    const int before = site.server.connections();
    const int requests = site.server.total();
    runPageJob(prepare(form, site.server.url("/item.htm?id=5201314"), save),
               JobSettings{.parallel = parallel});
    EXPECT_GT(site.server.total() - requests, 20);
    EXPECT_LE(site.server.connections() - before, parallel);
  }
}

}  // namespace
}  // namespace taotu::test
