// The fetch scheduler with a fetch of the test's own: which addresses are fetched, how many at
// once, in which order, and how many finished bodies it keeps waiting.
#include "services/fetch_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace taotu {
namespace {

// Answers every address with its own text as the body (or `bodyBytes` bytes), records the
// order transfers start in and how many run at once, and holds each transfer until the gate
// opens when it is closed.
class FakeFetch {
 public:
  explicit FakeFetch(bool gateOpen = true, size_t bodyBytes = 0)
      : open_(gateOpen), bodyBytes_(bodyBytes) {}

  FetchFunction function() {
    return [this](const Text& address, FetchKind kind) { return fetch(address, kind); };
  }

  void openGate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void waitUntilRunning(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ == count; });
  }
  // A body the test has taken and let go of no longer counts as waiting.
  void bodyLetGo() {
    std::lock_guard lock(mutex_);
    --bodiesOut_;
  }

  std::vector<Text> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<FetchKind> kinds() const {
    std::lock_guard lock(mutex_);
    return kinds_;
  }
  int mostAtOnce() const {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
  }
  int running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int mostBodiesOut() const {
    std::lock_guard lock(mutex_);
    return mostBodiesOut_;
  }
  std::thread::id lastThread() const {
    std::lock_guard lock(mutex_);
    return lastThread_;
  }

 private:
  FetchAnswer fetch(const Text& address, FetchKind kind) {
    std::unique_lock lock(mutex_);
    started_.push_back(address);
    kinds_.push_back(kind);
    lastThread_ = std::this_thread::get_id();
    mostAtOnce_ = std::max(mostAtOnce_, ++running_);
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --running_;
    mostBodiesOut_ = std::max(mostBodiesOut_, ++bodiesOut_);
    changed_.notify_all();
    if (address == "throws") throw std::runtime_error("no answer");
    FetchAnswer answer;
    if (bodyBytes_ > 0) {
      answer.body.assign(bodyBytes_, 'x');
    } else {
      answer.body.assign(address.begin(), address.end());
    }
    answer.complete = true;
    answer.status = 200;
    return answer;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_;
  size_t bodyBytes_;
  std::vector<Text> started_;
  std::vector<FetchKind> kinds_;
  int running_ = 0;
  int mostAtOnce_ = 0;
  int bodiesOut_ = 0;
  int mostBodiesOut_ = 0;
  std::thread::id lastThread_;
};

Text bodyOf(const std::shared_ptr<const FetchAnswer>& answer) {
  return Text(answer->body.begin(), answer->body.end());
}

TEST(FetchScheduler, OneTransferFetchesOnlyWhenTakenOnTheCallersThread) {
  FakeFetch fake;
  const auto scheduler = makeFetchScheduler(1, fake.function());
  EXPECT_EQ(scheduler->horizon(), 0);
  scheduler->expect("a", FetchKind::Picture);
  scheduler->expect("b", FetchKind::Picture);
  EXPECT_TRUE(fake.started().empty());

  EXPECT_EQ(bodyOf(scheduler->take("b", FetchKind::Picture)), "b");
  EXPECT_EQ(fake.lastThread(), std::this_thread::get_id());
  EXPECT_EQ(bodyOf(scheduler->take("a", FetchKind::Picture)), "a");
  EXPECT_EQ(bodyOf(scheduler->take("a", FetchKind::Picture)), "a");
  EXPECT_EQ(fake.started(), (std::vector<Text>{"b", "a", "a"}));
}

TEST(FetchScheduler, AnnouncedAddressesRunAtMostNAtOnceAndEachOnce) {
  FakeFetch fake(false);
  const auto scheduler = makeFetchScheduler(3, fake.function());
  EXPECT_GT(scheduler->horizon(), 0);
  std::vector<Text> addresses;
  for (int i = 0; i < 12; ++i) addresses.push_back("p" + std::to_string(i));
  for (const Text& address : addresses) scheduler->expect(address, FetchKind::Picture);
  scheduler->expect("p0", FetchKind::Picture);  // asked for twice: one transfer serves both

  fake.waitUntilRunning(3);
  fake.openGate();
  // Taken in an order of the job's own, each answer is its address's.
  for (auto at = addresses.rbegin(); at != addresses.rend(); ++at) {
    EXPECT_EQ(bodyOf(scheduler->take(*at, FetchKind::Picture)), *at);
    scheduler->release(*at, FetchKind::Picture);
  }
  EXPECT_EQ(bodyOf(scheduler->take("p0", FetchKind::Picture)), "p0");
  scheduler->release("p0", FetchKind::Picture);

  EXPECT_EQ(fake.mostAtOnce(), 3);
  std::vector<Text> started = fake.started();
  EXPECT_EQ(std::set<Text>(started.begin(), started.end()).size(), started.size());
  std::sort(started.begin(), started.end());
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(started, addresses);
}

TEST(FetchScheduler, ReleasedBeforeItStartsIsNeverFetched) {
  FakeFetch fake(false);
  const auto scheduler = makeFetchScheduler(2, fake.function());
  for (const Text address : {"a", "b", "c", "d"}) scheduler->expect(address, FetchKind::Picture);
  fake.waitUntilRunning(2);
  scheduler->release("c", FetchKind::Picture);
  // Announced twice and released once: still wanted.
  scheduler->expect("d", FetchKind::Picture);
  scheduler->release("d", FetchKind::Picture);
  fake.openGate();
  for (const Text address : {"a", "b", "d"})
    EXPECT_EQ(bodyOf(scheduler->take(address, FetchKind::Picture)), address);
  std::vector<Text> started = fake.started();
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<Text>{"a", "b", "d"}));
}

TEST(FetchScheduler, WhatIsWaitedForStartsBeforeWhatIsAnnounced) {
  FakeFetch fake;
  // No room for bodies waiting: nothing starts ahead of need.
  const auto scheduler = makeFetchScheduler(4, fake.function(), 0);
  for (const Text address : {"a", "b", "c"}) scheduler->expect(address, FetchKind::Picture);
  EXPECT_EQ(bodyOf(scheduler->take("c", FetchKind::Picture)), "c");
  EXPECT_EQ(bodyOf(scheduler->take("x", FetchKind::Picture)), "x");
  EXPECT_EQ(bodyOf(scheduler->take("a", FetchKind::Picture)), "a");
  EXPECT_EQ(fake.started(), (std::vector<Text>{"c", "x", "a"}));
  // An answer stays until its last announced ask is released; one nobody announced does not.
  EXPECT_EQ(bodyOf(scheduler->take("c", FetchKind::Picture)), "c");
  EXPECT_EQ(bodyOf(scheduler->take("x", FetchKind::Picture)), "x");
  scheduler->release("c", FetchKind::Picture);
  EXPECT_EQ(bodyOf(scheduler->take("c", FetchKind::Picture)), "c");
  EXPECT_EQ(fake.started(), (std::vector<Text>{"c", "x", "a", "x", "c"}));
}

TEST(FetchScheduler, FinishedBodiesWaitingStayBounded) {
  const size_t body = size_t{4} << 20;
  const int transfers = 4;
  FakeFetch fake(true, body);
  const auto scheduler = makeFetchScheduler(transfers, fake.function(), 2 * body);
  std::vector<Text> addresses;
  for (int i = 0; i < 40; ++i) addresses.push_back("big" + std::to_string(i));
  for (const Text& address : addresses) scheduler->expect(address, FetchKind::Picture);
  for (const Text& address : addresses) {
    EXPECT_EQ(scheduler->take(address, FetchKind::Picture)->body.size(), body);
    scheduler->release(address, FetchKind::Picture);
    fake.bodyLetGo();
  }
  // No transfer starts ahead while two bodies wait; those under way may still finish.
  EXPECT_LE(fake.mostBodiesOut(), 2 + transfers);
  EXPECT_EQ(fake.started().size(), addresses.size());
}

TEST(FetchScheduler, ADocumentAndAPictureOfOneAddressAreTwoTransfersEachOfItsKind) {
  for (const int transfers : {1, 3}) {
    SCOPED_TRACE(transfers);
    FakeFetch fake;
    const auto scheduler = makeFetchScheduler(transfers, fake.function());
    scheduler->expect("same", FetchKind::Document);
    scheduler->expect("same", FetchKind::Picture);
    EXPECT_EQ(bodyOf(scheduler->take("same", FetchKind::Picture)), "same");
    EXPECT_EQ(bodyOf(scheduler->take("same", FetchKind::Document)), "same");
    scheduler->release("same", FetchKind::Document);
    scheduler->release("same", FetchKind::Picture);
    std::vector<FetchKind> kinds = fake.kinds();
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<FetchKind>{FetchKind::Document, FetchKind::Picture}));
  }
}

TEST(FetchScheduler, AFetchThatThrowsBringsBackNothing) {
  FakeFetch fake;
  const auto scheduler = makeFetchScheduler(2, fake.function());
  scheduler->expect("throws", FetchKind::Picture);
  EXPECT_TRUE(scheduler->take("throws", FetchKind::Picture)->body.empty());
  EXPECT_FALSE(scheduler->take("throws", FetchKind::Picture)->complete);
}

TEST(FetchScheduler, GoingAwayDropsWhatWaitsAndOutlivesNoTransfer) {
  FakeFetch fake(false);
  auto scheduler = makeFetchScheduler(2, fake.function());
  for (const Text address : {"a", "b", "c", "d"}) scheduler->expect(address, FetchKind::Picture);
  fake.waitUntilRunning(2);
  std::thread end([&] { scheduler.reset(); });
  fake.openGate();
  end.join();
  // Gone only once no transfer of its own is still running.
  EXPECT_EQ(fake.running(), 0);
  EXPECT_LE(fake.started().size(), 4u);
}

}  // namespace
}  // namespace taotu
