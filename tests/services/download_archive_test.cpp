// The download archive: keys kept across runs, one whole line each, a torn last line of a
// killed writer cut off rather than read as a key, and whole lines whatever moment a writer
// is killed.
#include "services/download_archive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace taotu {
namespace {

namespace fs = std::filesystem;

class DownloadArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("taotu-archive-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path() const { return (folder_ / "archive.txt").string(); }
  std::string content() const {
    std::ifstream in(path(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }

  fs::path folder_;
};

TEST_F(DownloadArchiveTest, KeepsItsKeysAcrossRunsOnceEach) {
  {
    DownloadArchive archive(path());
    ASSERT_TRUE(archive.isOpen());
    EXPECT_EQ(archive.size(), 0u);
    EXPECT_TRUE(archive.record("taobao 520000000001"));
    EXPECT_TRUE(archive.record("1688 123"));
    EXPECT_TRUE(archive.record("taobao 520000000001"));
    EXPECT_TRUE(archive.holds("1688 123"));
  }
  EXPECT_EQ(content(), "taobao 520000000001\n1688 123\n");
  DownloadArchive again(path());
  EXPECT_TRUE(again.holds("taobao 520000000001"));
  EXPECT_TRUE(again.holds("1688 123"));
  EXPECT_FALSE(again.holds("taobao 123"));
  EXPECT_EQ(again.size(), 2u);
}

TEST_F(DownloadArchiveTest, ATornLastLineIsCutOffAndNoPartOfAKeyPassesForOne) {
  // Another writer killed in the middle of "taobao 123": "taobao 12" is not item 12.
  write("taobao 1\r\n\n1688 5\ntaobao 12");
  {
    DownloadArchive archive(path());
    EXPECT_TRUE(archive.holds("taobao 1"));
    EXPECT_TRUE(archive.holds("1688 5"));
    EXPECT_FALSE(archive.holds("taobao 12"));
    EXPECT_TRUE(archive.record("taobao 123"));
  }
  EXPECT_EQ(content(), "taobao 1\r\n\n1688 5\ntaobao 123\n");
}

TEST_F(DownloadArchiveTest, WhatCannotServeSaysSo) {
  EXPECT_FALSE(DownloadArchive(folder_.string()).isOpen());
  EXPECT_FALSE(DownloadArchive((folder_ / "missing" / "archive.txt").string()).isOpen());
  DownloadArchive none;
  EXPECT_FALSE(none.isOpen());
  EXPECT_FALSE(none.record("taobao 1"));
  // A key that would make two lines is refused.
  DownloadArchive archive(path());
  EXPECT_FALSE(archive.record("taobao 1\ntaobao 2"));
  EXPECT_FALSE(archive.record(""));
  EXPECT_EQ(content(), "");
}

// A writer killed at random moments, again and again: every line the file holds is a whole
// key, each once, in the order recorded.
TEST_F(DownloadArchiveTest, AWriterKilledAtAnyMomentLeavesWholeLines) {
  std::mt19937 random(12345);
  int next = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DownloadArchive archive(path());
      for (int key = 0;; ++key)
        if (!archive.holds("taobao " + std::to_string(key)))
          archive.record("taobao " + std::to_string(key));
    }
    ::usleep(std::uniform_int_distribution<int>(1000, 20000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string text = content();
    std::istringstream lines(text);
    int expected = 0;
    for (std::string line; std::getline(lines, line) && !lines.eof();)
      EXPECT_EQ(line, "taobao " + std::to_string(expected++));
    EXPECT_GE(expected, next);
    next = expected;
  }
  DownloadArchive archive(path());
  EXPECT_EQ(archive.size(), static_cast<size_t>(next));
}

}  // namespace
}  // namespace taotu
