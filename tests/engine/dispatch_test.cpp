/*
 * Tests how dispatchDownload picks a job from the end of the address, and how singleImageJob
 * names, fetches and writes one picture and which form calls it makes. Each Dispatch test gets its
 * own temporary root, with the save folder two levels below it. Its Platform collects messages
 * into messages_ and, for each job, counts it and runs it on a stored thread. press joins those
 * threads, so every check sees a finished job. runSingle calls singleImageJob on the test thread
 * and returns only that run's calls, and the last test checks that startDetachedWorker returns
 * without waiting for its job.
 */
#include "form/form_jobs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_form.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

namespace fs = std::filesystem;
using test::RecordingForm;
using test::TestServer;

// Reads in binary mode, so bodies with a NUL byte, such as "JPEG\0DATA", compare whole.
std::string readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Lists only direct entries by file name, sorted so that comparisons do not depend on directory
// order.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One line per form call, so that a whole sequence compares at once.
std::vector<std::string> described(const std::vector<test::FormCall>& calls) {
  std::vector<std::string> lines;
  for (const test::FormCall& call : calls) {
    // The line is the operation, then the control as a number, then setPosition's number or the
    // text, and readText carries no value.
    std::string line = call.operation + " " + std::to_string(static_cast<int>(call.control));
    if (call.operation == "setPosition")
      line += " " + std::to_string(call.number);
    else if (call.operation != "readText")
      line += " " + call.text;
    lines.push_back(line);
  }
  return lines;
}

// Builds an expected line in the same form as described, with the position passed as text:
// ("setPosition", ProgressBar, "50") gives the same line as a recorded setPosition of 50.
std::string call(const std::string& operation, Control control, const std::string& value = {}) {
  std::string line = operation + " " + std::to_string(static_cast<int>(control));
  if (operation != "readText") line += " " + value;
  return line;
}

class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and different tests apart, and
    // remove_all clears anything a previous run left behind.
    root_ =
        fs::temp_directory_path() / ("taotu-dispatch-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    // Two levels down, so that a name that climbs out would still land under root_.
    saveFolder_ = root_ / "outer" / "save";
    fs::create_directories(saveFolder_);
    // Every test starts with the box naming the save folder; some tests change it afterwards.
    form_.put(Control::SaveFolderBox, saveFolder_.string());
  }
  void TearDown() override {
    // Workers are joined before the tree is removed, so no job is still writing into it, and no
    // joinable std::thread is destroyed, which would call std::terminate.
    joinWorkers();
    fs::remove_all(root_);
  }

  void joinWorkers() {
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  // Dispatches the address and waits for the job it started.
  JobKind press(const Text& address) {
    form_.put(Control::ItemUrlBox, address);
    const JobKind kind = dispatchDownload(form_, platform_);
    joinWorkers();
    return kind;
  }

  // Runs one single-image job for the address and returns the calls it made.
  std::vector<std::string> runSingle(const Text& address) {
    form_.put(Control::ItemUrlBox, address);
    // Remembers how many calls were already recorded, so the result holds only the calls this job
    // made.
    const size_t before = form_.calls().size();
    singleImageJob(form_);
    const std::vector<std::string> all = described(form_.calls());
    return {all.begin() + static_cast<long>(before), all.end()};
  }

  TestServer server_;
  RecordingForm form_;
  fs::path root_;
  fs::path saveFolder_;
  std::vector<Text> messages_;
  int started_ = 0;
  std::vector<std::thread> workers_;
  // The start callback keeps each job's thread instead of detaching it, so press and TearDown can
  // join it.
  Platform platform_{
      [this](const Text& message) { messages_.push_back(message); },
      [this](std::function<void()> job) {
        ++started_;
        workers_.emplace_back(std::move(job));
      },
  };
};

// The ending is matched case-sensitively and as written: .JPG, .jpeg and a bare .webp give a page
// job. An address ending in _.webp is a single image, and so is /show?src=b.jpg, because the whole
// address ends in .jpg. Each press starts exactly one job and shows no message.
TEST_F(Dispatch, ChoosesTheJobFromHowTheAddressEnds) {
  const struct {
    Text address;
    JobKind kind;
  } cases[] = {
      {server_.url("/a.jpg"), JobKind::SingleImage},
      {server_.url("/a.gif"), JobKind::SingleImage},
      {server_.url("/a.png"), JobKind::SingleImage},
      {server_.url("/a.jpg_.webp"), JobKind::SingleImage},
      {server_.url("/show?src=b.jpg"), JobKind::SingleImage},
      {"_.webp", JobKind::SingleImage},
      {server_.url("/A.JPG"), JobKind::Page},
      {server_.url("/a.jpeg"), JobKind::Page},
      {server_.url("/a.webp"), JobKind::Page},
      {server_.url("/item.htm?id=12345"), JobKind::Page},
      {"item.taobao.com", JobKind::Page},
  };
  int expectedStarts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(press(c.address), c.kind);
    EXPECT_EQ(started_, ++expectedStarts);
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Dispatch, AnAddressWithoutADotStartsNothing) {
  // None of the three addresses contains a dot, so each press shows the message once and starts no
  // thread.
  for (const Text& address : {itemUrlPlaceholder, Text(), Text("http://localhost/a_jpg")}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(press(address), JobKind::None);
  }
  EXPECT_EQ(started_, 0);
  EXPECT_EQ(messages_, std::vector<Text>(3, "宝贝链接还未输入！"));
}

TEST_F(Dispatch, AnImageAddressIsStoredUnderItsOwnName) {
  server_.on("/img/p.jpg", {.body = std::string("JPEG\0DATA", 9)});
  const Text address = server_.url("/img/p.jpg");

  // The _.webp ending is cut off before use: the log shows the bare address and the file is p.jpg.
  EXPECT_EQ(runSingle(address + "_.webp"),
            (std::vector<std::string>{
                call("setCaption", Control::DownloadButton, "正在下载中……"),
                call("setPosition", Control::ProgressBar, "50"),
                call("readText", Control::ItemUrlBox),
                call("appendText", Control::ImageUrlLog, address),
                call("readText", Control::SaveFolderBox),
                call("setText", Control::StatusLabel, "新下载：1个文件"),
                call("setPosition", Control::ProgressBar, "100"),
                call("setCaption", Control::DownloadButton, "立即下载"),
            }));
  EXPECT_EQ(entries(saveFolder_), std::vector<std::string>{"p.jpg"});
  EXPECT_EQ(readWhole(saveFolder_ / "p.jpg"), std::string("JPEG\0DATA", 9));
  EXPECT_EQ(server_.count("/img/p.jpg"), 1);
  EXPECT_FALSE(form_.disabled());

  // Again: the name is taken, so nothing is fetched and the status label keeps its text.
  form_.put(Control::StatusLabel, "旧状态");
  // The second run makes no setText call on the status label, and the server count stays at 1.
  EXPECT_EQ(runSingle(address), (std::vector<std::string>{
                                    call("setCaption", Control::DownloadButton, "正在下载中……"),
                                    call("setPosition", Control::ProgressBar, "50"),
                                    call("readText", Control::ItemUrlBox),
                                    call("appendText", Control::ImageUrlLog, address),
                                    call("readText", Control::SaveFolderBox),
                                    call("setPosition", Control::ProgressBar, "100"),
                                    call("setCaption", Control::DownloadButton, "立即下载"),
                                }));
  EXPECT_EQ(server_.count("/img/p.jpg"), 1);
  EXPECT_EQ(form_.text(Control::StatusLabel), "旧状态");
  EXPECT_EQ(form_.position(), 100);
  // The log lines of successive jobs run on without a break.
  EXPECT_EQ(form_.text(Control::ImageUrlLog), address + address);
}

// Both files land in the same folder whether or not the box ends in a backslash, and nothing else
// appears under root_.
TEST_F(Dispatch, TheSaveFolderMayEndWithABackslashOrNot) {
  server_.on("/one.png", {.body = "one"});
  server_.on("/two.gif", {.body = "two"});
  form_.put(Control::SaveFolderBox, saveFolder_.string());
  EXPECT_EQ(press(server_.url("/one.png")), JobKind::SingleImage);
  form_.put(Control::SaveFolderBox, saveFolder_.string() + "\\");
  EXPECT_EQ(press(server_.url("/two.gif")), JobKind::SingleImage);
  EXPECT_EQ(entries(saveFolder_), (std::vector<std::string>{"one.png", "two.gif"}));
  EXPECT_EQ(readWhole(saveFolder_ / "one.png"), "one");
  EXPECT_EQ(readWhole(saveFolder_ / "two.gif"), "two");
  EXPECT_EQ(entries(root_), std::vector<std::string>{"outer"});
}

TEST_F(Dispatch, APictureThatDidNotArriveIsNeitherWrittenNorCounted) {
  // Three kinds of failure: an unserved path, a 5000-byte body dropped after 100 bytes, and a
  // status of 500. Each is fetched exactly once.
  server_.on("/cut.jpg", {.body = std::string(5000, 'x'), .dropAfter = 100});
  server_.on("/error.jpg", {.status = 500, .body = "oops"});
  form_.put(Control::StatusLabel, "旧状态");
  for (const std::string target : {"/missing.jpg", "/cut.jpg", "/error.jpg"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(press(server_.url(target)), JobKind::SingleImage);
    EXPECT_EQ(server_.count(target), 1);
  }
  EXPECT_TRUE(entries(saveFolder_).empty());
  EXPECT_EQ(form_.text(Control::StatusLabel), "旧状态");
  EXPECT_TRUE(form_.textsWritten("setText", Control::StatusLabel).empty());
  // Each of the three runs still moves the bar to 50 and then to 100.
  EXPECT_EQ(form_.positionsWritten(), (std::vector<int>{50, 100, 50, 100, 50, 100}));
  EXPECT_EQ(form_.caption(), "立即下载");

  // Once the picture is there, the next run stores it.
  server_.on("/cut.jpg", {.body = "whole"});
  // A failed run leaves nothing that marks the name as taken, so this run fetches and writes the
  // picture.
  press(server_.url("/cut.jpg"));
  EXPECT_EQ(readWhole(saveFolder_ / "cut.jpg"), "whole");
}

TEST_F(Dispatch, AFileThatCouldNotBeWrittenIsNotCounted) {
  server_.on("/a.jpg", {.body = "a"});
  // The job does not create a missing save folder: the picture is fetched, but no file appears and
  // nothing is counted.
  form_.put(Control::SaveFolderBox, (saveFolder_ / "missing").string());
  form_.put(Control::StatusLabel, "旧状态");
  EXPECT_EQ(press(server_.url("/a.jpg")), JobKind::SingleImage);
  EXPECT_EQ(server_.count("/a.jpg"), 1);
  EXPECT_EQ(form_.text(Control::StatusLabel), "旧状态");
  EXPECT_EQ(entries(root_), std::vector<std::string>{"outer"});
}

TEST_F(Dispatch, ABoxHoldingOnlyTheWebpEndingStoresNothing) {
  // Once the ending is cut off, no address remains, so there is no request and no file, yet the
  // caption and the bar still go through their steps.
  EXPECT_EQ(press("_.webp"), JobKind::SingleImage);
  EXPECT_EQ(server_.total(), 0);
  EXPECT_TRUE(entries(saveFolder_).empty());
  EXPECT_EQ(form_.positionsWritten(), (std::vector<int>{50, 100}));
  EXPECT_EQ(form_.textsWritten("setCaption", Control::DownloadButton),
            (std::vector<Text>{"正在下载中……", "立即下载"}));
  EXPECT_TRUE(form_.textsWritten("setText", Control::StatusLabel).empty());
}

TEST_F(Dispatch, ANameFromTheAddressStaysInsideTheSaveFolder) {
  // Backslashes in the last piece become underscores, so the name cannot climb out of the save
  // folder.
  server_.on("/..\\..\\x.jpg", {.body = "hostile"});
  press(server_.url("/..\\..\\x.jpg"));
  EXPECT_EQ(entries(root_), std::vector<std::string>{"outer"});
  EXPECT_EQ(entries(root_ / "outer"), std::vector<std::string>{"save"});
  EXPECT_EQ(entries(saveFolder_), std::vector<std::string>{".._.._x.jpg"});
  EXPECT_EQ(readWhole(saveFolder_ / ".._.._x.jpg"), "hostile");

  // A last piece that names no file at all is neither fetched nor written.
  for (const Text& address : {server_.url("/a/..") + "/", server_.url("/."), Text("..")}) {
    SCOPED_TRACE(address);
    form_.put(Control::ItemUrlBox, address);
    singleImageJob(form_);
  }
  // Only the first picture ever reached the server.
  EXPECT_EQ(server_.total(), 1);
  EXPECT_EQ(entries(root_), std::vector<std::string>{"outer"});
  EXPECT_EQ(entries(saveFolder_), std::vector<std::string>{".._.._x.jpg"});
}

// A name with control characters, or longer than the file system takes, is stored under a
// name it takes; the log shows the address on one line.
TEST_F(Dispatch, ANameIsMadeOneTheFileSystemTakes) {
  // The 1100-character stem is cut to 251 characters plus .jpg, which makes a 255-character name.
  const std::string longStem(1100, 'n');
  struct Case {
    std::string target;
    std::string name;
    std::string logged;
  };
  for (const Case& c : std::vector<Case>{
           {"/ctl\x01\x07\x1b[31mRED\x1b[0m.jpg", "ctl___[31mRED_[0m.jpg",
            "/ctl%01%07%1B[31mRED%1B[0m.jpg"},
           {"/two\nlines.png", "two_lines.png", "/two%0Alines.png"},
           {"/" + longStem + ".jpg", std::string(251, 'n') + ".jpg", "/" + longStem + ".jpg"},
       }) {
    // Registered under the percent-encoded path, because that is the path the request arrives
    // with.
    server_.on(c.logged, {.body = "picture"});  // as the request line carries it
    // The log is cleared for each case, so the comparison covers that case's line alone.
    form_.put(Control::ImageUrlLog, "");
    runSingle(server_.url(c.target));
    EXPECT_EQ(readWhole(saveFolder_ / c.name), "picture") << c.name;
    EXPECT_EQ(form_.text(Control::ImageUrlLog), server_.url(c.logged));
  }
}

TEST(DetachedWorker, RunsTheJobOnAnotherThreadWithoutBeingWaitedFor) {
  // The job holds its own share of everything it touches: nobody waits for it to end.
  const auto ran = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> ranOn = ran->get_future();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The lambda holds copies of the shared pointer and the shared future, so its state stays valid
  // after the test's own locals are gone.
  startDetachedWorker([ran, released] {
    ran->set_value(std::this_thread::get_id());
    released.wait();
  });
  // The call has returned while the job is still held.
  EXPECT_NE(ranOn.get(), std::this_thread::get_id());
  // Releases the job, so the detached thread ends instead of waiting forever.
  release.set_value();
}

}  // namespace
}  // namespace taotu
