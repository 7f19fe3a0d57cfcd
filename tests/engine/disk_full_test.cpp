// A disk that fills up during a job, through the file layer's stand-in (limitDiskSpace): the
// job stops asking the network, says once why (the picture it was storing fails as "no
// space", the job stops with the disk's words), leaves no temporary file and no short file
// under a final name, and a run after the space is freed completes the item.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "engine/job_events.h"
#include "services/files.h"
#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// What the test hears of a job, on the job's thread.
class Heard final : public JobEvents {
 public:
  void picture(const PictureEvent& event) override {
    if (event.outcome == PictureOutcome::Failed) failed.push_back(event);
  }
  void stopped(JobStop stop, const Text& message) override { stops.emplace_back(stop, message); }
  void itemEnded(const JobTally& ended) override { tally = ended; }

  std::vector<PictureEvent> failed;
  std::vector<std::pair<JobStop, Text>> stops;
  JobTally tally;
};

struct DiskCase {
  const char* name;
  bool todays;
  int parallel;
  // The original rules number a stage's pictures by what was written before: a rerun fills
  // no gap in a stage the disk cut short, so only a cut in the description (numbered by
  // position) is filled. Several transfers may cut any stage.
  bool rerunCompletes;
};

struct DiskRun {
  std::map<Text, std::string> tree;
  std::vector<std::string> requests;
  Heard heard;
};

class DiskFull : public ::testing::TestWithParam<DiskCase> {
 protected:
  void TearDown() override { limitDiskSpace(-1); }

  // Serves the mode's item; gives its address.
  std::string serve() {
    std::string address;
    std::vector<std::string> pictures;
    if (!GetParam().todays) {
      site_.serveItem({"/item.htm?id=5201314"});
      address = site_.server.url("/item.htm?id=5201314");
      pictures = {"/img/main1.jpg",
                  "/img/main2.jpg",
                  "/img/attr1.jpg",
                  "/img/sku.jpg",
                  "/d/a.jpg_310x310.jpg",
                  "/d/b.gif",
                  "/d/c.png",
                  "/d/bg.jpg",
                  "/d/p1.jpg",
                  "/d/p2.jpg",
                  "/d/p3.jpg",
                  "/d/p4.jpg",
                  "/d/p5.jpg",
                  "/d/p6.jpg",
                  "/d/p7.jpg",
                  "/c/bg1.jpg",
                  "/c/icon.png",
                  "/c/q.png",
                  "/c/bg1.jpg_40x40.jpg",
                  "/c/two1.jpg",
                  "/c/two2.png",
                  "/c/two3.png"};
    } else {
      const Era era = eras().front();
      address = serveEra(site_, era);
      for (const auto* list : {&era.item, &era.described, &era.sheetPictures})
        for (const PictureCandidate& picture : *list) pictures.push_back(picture.address);
    }
    pictures_.insert(pictures.begin(), pictures.end());
    return address;
  }

  // With several transfers, each picture answered a little later than the one asked for
  // before it in the whole run, so that they end in the order asked and those after the one
  // the disk refuses are still in flight.
  void answerInTurn(const DiskRun& whole) {
    if (GetParam().parallel == 1) return;
    int turn = 0;
    for (const std::string& target : whole.requests)
      if (pictures_.count(target))
        site_.server.on(target, Reply{.body = pictureBytes(target), .stallMillis = 25 * ++turn});
  }

  DiskRun run(const std::string& address, const TempFolder& save) {
    DiskRun result;
    const JobRequest request{
        .choices = {.address = address, .saveFolder = save.text()},
        .settings = {.parallel = GetParam().parallel, .todaysPages = GetParam().todays}};
    const int before = site_.server.total();
    std::thread worker([&] { itemPageJob(request, result.heard); });
    worker.join();
    const std::vector<std::string> all = site_.targets();
    result.requests.assign(all.begin() + before, all.end());
    result.tree = savedTree(save.path());
    return result;
  }

  size_t picturesAsked(const DiskRun& run) const {
    return std::count_if(run.requests.begin(), run.requests.end(),
                         [this](const std::string& target) { return pictures_.count(target); });
  }

  Site site_;
  std::set<std::string> pictures_;
};

TEST_P(DiskFull, TheJobStopsSaysWhyOnceLeavesNothingHalfAndARerunCompletes) {
  const std::string address = serve();
  TempFolder whole;
  const DiskRun expected = run(address, whole);
  ASSERT_TRUE(expected.heard.failed.empty());
  answerInTurn(expected);

  TempFolder save;
  limitDiskSpace(100);
  const DiskRun full = run(address, save);
  limitDiskSpace(-1);

  // Said once: the job's stop with the disk's words, and at most the picture being stored.
  EXPECT_EQ(full.heard.stops, (std::vector<std::pair<JobStop, Text>>{
                                  {JobStop::Disk, concatText("磁盘空间不足：", save.text())}}));
  EXPECT_EQ(full.heard.tally.diskError, DiskError::NoSpace);
  ASSERT_LE(full.heard.failed.size(), 1u);
  for (const PictureEvent& event : full.heard.failed) EXPECT_EQ(event.reason, "no space");

  // Only whole pictures under final names, each as the whole run wrote it; no temporary file.
  size_t written = 0;
  for (const auto& [name, bytes] : full.tree) {
    EXPECT_EQ(name.find(".taotu-"), Text::npos) << name;
    if (bytes == "<folder>") continue;
    EXPECT_EQ(bytes, expected.tree.at(name)) << name;
    ++written;
  }
  EXPECT_LT(full.tree.size(), expected.tree.size());

  // Nothing more asked of the network: one at a time, nothing after the picture the disk
  // refused; several, at most those in flight beside it and those that had arrived whole
  // but after it in the walk's order (transfers started together reach the server in any
  // order).
  const size_t asked = picturesAsked(full);
  std::cout << GetParam().name << ": " << full.requests.size() << " requests (" << asked
            << " pictures, " << written << " written) where the whole job made "
            << expected.requests.size() << " (" << picturesAsked(expected) << " pictures)\n";
  EXPECT_LE(asked, written + 2 * static_cast<size_t>(GetParam().parallel));
  EXPECT_LT(asked, picturesAsked(expected));
  if (GetParam().parallel == 1) {
    ASSERT_EQ(full.heard.failed.size(), 1u);
    EXPECT_EQ(site_.origin() + full.requests.back(), full.heard.failed[0].address);
  }

  // Space freed: the next run completes the item.
  const DiskRun rerun = run(address, save);
  EXPECT_TRUE(rerun.heard.failed.empty());
  EXPECT_TRUE(rerun.heard.stops.empty());
  if (GetParam().rerunCompletes) {
    EXPECT_EQ(rerun.tree, expected.tree);
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, DiskFull,
                         ::testing::Values(DiskCase{"original", false, 1, true},
                                           DiskCase{"originalSix", false, 6, false},
                                           DiskCase{"todays", true, 1, true},
                                           DiskCase{"todaysSix", true, 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save folder on a read-only file system (a tmpfs mounted so, where the test may mount one):
// the item's folder cannot be made, so the job asks for its page alone and says why.
TEST(ReadOnlyDisk, TheJobAsksForThePageAloneAndSaysWhy) {
  TempFolder parent;
  const std::filesystem::path folder = parent.path() / "ro";
  std::filesystem::create_directory(folder);
  if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "no read-only tmpfs can be mounted here";
  for (const bool todays : {false, true}) {
    Site site;
    std::string address;
    if (todays) {
      address = serveEra(site, eras().front());
    } else {
      site.serveItem({"/item.htm?id=5201314"});
      address = site.server.url("/item.htm?id=5201314");
    }
    Heard heard;
    const JobRequest request{.choices = {.address = address, .saveFolder = utf8ToText(folder)},
                             .settings = {.todaysPages = todays}};
    std::thread worker([&] { itemPageJob(request, heard); });
    worker.join();
    EXPECT_EQ(heard.stops,
              (std::vector<std::pair<JobStop, Text>>{
                  {JobStop::Disk, concatText("无法写入（磁盘只读）：", utf8ToText(folder))}}));
    EXPECT_EQ(heard.tally.diskError, DiskError::ReadOnly);
    EXPECT_EQ(site.targets(), std::vector<std::string>{address.substr(site.origin().size())});
  }
  ::umount(folder.c_str());
}

}  // namespace
}  // namespace taotu::test
