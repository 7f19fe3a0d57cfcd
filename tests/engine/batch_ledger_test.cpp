// A batch's ledger: items the archive holds are skipped before their page, a refusal stops
// its host's later items but no other host's, a done item is recorded and nothing else is.
#include "engine/shop/batch_ledger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace taotu {
namespace {

namespace fs = std::filesystem;

// Gives each test an archive file in the temp folder named by process id, holding one key, "taobao
// 2", before the test runs. The ofstream truncates on open, so each test starts from that one
// line, and TearDown deletes the file.
class BatchLedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archivePath_ = fs::temp_directory_path() / ("taotu-ledger-" + std::to_string(::getpid()));
    std::ofstream(archivePath_) << "taobao 2\n";
  }
  void TearDown() override { fs::remove(archivePath_); }
  // Reads the whole archive, so a test can check which keys were appended and in what order.
  std::string archived() const {
    std::ifstream in(archivePath_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path archivePath_;
};

// Six items on two hosts. Item 2's refusal stops item.taobao.com: notDone is 2, counting itself
// and index 4 but not index 3 on 1688, which was already running. Item 3's failure leaves the
// archive alone. Item 5's refusal stops its own host too. The totals add up to the six items, and
// only "taobao 1" is appended after the line already there.
TEST_F(BatchLedgerTest, SkipsRecordsAndStopsARefusingHost) {
  DownloadArchive archive(archivePath_.string());
  BatchLedger ledger({{"https://item.taobao.com/item.htm?id=1", "taobao 1"},
                      {"https://item.taobao.com/item.htm?id=2", "taobao 2"},
                      {"https://item.taobao.com/item.htm?id=3", "taobao 3"},
                      {"https://detail.1688.com/offer/4.html", "1688 4"},
                      {"https://item.taobao.com/item.htm?id=5", "taobao 5"},
                      {"https://detail.1688.com/offer/6.html", "1688 6"}},
                     &archive);
  std::vector<ItemEnd> skips;
  // Collects the reason for each start the ledger turns down, in order: Archived for index 1,
  // NotStarted for index 4.
  const auto skipped = [&skips](ItemEnd end) { skips.push_back(end); };

  ASSERT_TRUE(ledger.mayStart(0, skipped));
  EXPECT_TRUE(ledger.ended(0, ItemEnd::Done).recorded);
  EXPECT_FALSE(ledger.mayStart(1, skipped));  // in the archive
  ASSERT_TRUE(ledger.mayStart(2, skipped));
  ASSERT_TRUE(ledger.mayStart(3, skipped));  // side by side with 2
  const BatchLedger::Heard refused = ledger.ended(2, ItemEnd::Refused);
  EXPECT_TRUE(refused.hostStopped);
  EXPECT_EQ(refused.host, "item.taobao.com");
  EXPECT_EQ(refused.notDone, 2);  // itself and item 5
  EXPECT_FALSE(ledger.mayStart(4, skipped));
  ledger.ended(3, ItemEnd::Failed);  // not recorded: a later run tries it again
  ASSERT_TRUE(ledger.mayStart(5, skipped));
  EXPECT_TRUE(ledger.ended(5, ItemEnd::Refused).hostStopped);  // another host

  EXPECT_EQ(skips, (std::vector<ItemEnd>{ItemEnd::Archived, ItemEnd::NotStarted}));
  EXPECT_EQ(ledger.tally(),
            (BatchTally{.done = 1, .failed = 1, .refused = 2, .archived = 1, .notStarted = 1}));
  EXPECT_EQ(archived(), "taobao 2\ntaobao 1\n");
}

// Once stopRest is called, items not yet started count as notStarted, including the last one, a
// local picture path with an empty key, which is never asked for. The item already running is
// still counted by how it ends.
TEST_F(BatchLedgerTest, StoppedTheItemsNotStartedCountAsSuch) {
  BatchLedger ledger({{"https://item.taobao.com/item.htm?id=1", "taobao 1"},
                      {"https://item.taobao.com/item.htm?id=7", "taobao 7"},
                      {"/home/seller/picture.jpg", ""}},
                     nullptr);
  ASSERT_TRUE(ledger.mayStart(0));
  ledger.stopRest();
  EXPECT_FALSE(ledger.mayStart(1));
  ledger.ended(0, ItemEnd::Done);  // the running one ends as it ends
  EXPECT_EQ(ledger.tally(), (BatchTally{.done = 1, .notStarted = 2}));
}

// The third constructor argument false makes a refusal leave its host open, so the next item on
// the same host may still start.
TEST_F(BatchLedgerTest, ABatchOfAddressesGoesOnAfterARefusal) {
  BatchLedger ledger({{"https://item.taobao.com/item.htm?id=1", "taobao 1"},
                      {"https://item.taobao.com/item.htm?id=2", "taobao 2"}},
                     nullptr, false);
  ASSERT_TRUE(ledger.mayStart(0));
  EXPECT_FALSE(ledger.ended(0, ItemEnd::Refused).hostStopped);
  EXPECT_TRUE(ledger.mayStart(1));
}

TEST(ItemKeyOfRequest, WebAddressesAndSavedPages) {
  EXPECT_EQ(itemKeyOfRequest("https://item.taobao.com/item.htm?id=9"), "taobao 9");
  EXPECT_EQ(itemKeyOfRequest("https://img.alicdn.com/a.jpg"), "");
  const fs::path page =
      fs::temp_directory_path() / ("taotu-key-" + std::to_string(::getpid()) + ".html");
  std::ofstream(page) << "<!-- saved from url=(0038)https://detail.1688.com/offer/6.html -->";
  EXPECT_EQ(itemKeyOfRequest(page.string()), "1688 6");
  EXPECT_EQ(itemKeyOfRequest("file://" + page.string()), "1688 6");
  fs::remove(page);
  EXPECT_EQ(itemKeyOfRequest(page.string()), "");
}

}  // namespace
}  // namespace taotu
