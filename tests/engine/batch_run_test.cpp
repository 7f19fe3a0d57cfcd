// The batch's loop: skips before the page, the host's wait before each run, a refusing host
// asked no more, a stop (also during a wait) leaving the rest not started; on a clock the
// test moves.
#include "engine/shop/batch_run.h"

#include <gtest/gtest.h>

namespace taotu {
namespace {

struct Recorded {
  std::vector<std::string> events;
  double now = 0;
  WaitClock clock() {
    return {.now = [this] { return now; },
            .sleep =
                [this](double seconds) {
                  events.push_back("wait " + std::to_string(static_cast<int>(seconds)));
                  now += seconds;
                }};
  }
};

std::vector<BatchItem> items() {
  return {{"https://item.taobao.com/item.htm?id=1", "taobao 1"},
          {"https://item.taobao.com/item.htm?id=2", "taobao 2"},
          {"https://detail.1688.com/offer/3.html", "1688 3"},
          {"https://item.taobao.com/item.htm?id=4", "taobao 4"},
          {"https://detail.1688.com/offer/5.html", "1688 5"}};
}

TEST(BatchRun, WaitsPerHostAndAsksARefusingHostNoMore) {
  Recorded recorded;
  BatchLedger ledger(items(), nullptr);
  HostPacing pacing({.waitSeconds = 5}, recorded.clock());
  BatchRunHooks hooks;
  hooks.skipped = [&](size_t i, ItemEnd) {
    recorded.events.push_back("skip " + std::to_string(i));
  };
  hooks.run = [&](size_t i) {
    recorded.events.push_back("run " + std::to_string(i));
    return i == 1 ? ItemEnd::Refused : ItemEnd::Done;
  };
  hooks.heard = [&](size_t, const BatchLedger::Heard& heard) {
    if (heard.hostStopped) recorded.events.push_back("stopped " + heard.host);
  };
  runItemsInTurn(ledger, pacing, hooks);
  EXPECT_EQ(recorded.events,
            (std::vector<std::string>{"run 0", "wait 5", "run 1", "stopped item.taobao.com",
                                      "run 2", "skip 3", "wait 5", "run 4"}));
  EXPECT_EQ(ledger.tally(), (BatchTally{.done = 3, .refused = 1, .notStarted = 1}));
}

TEST(BatchRun, AStopLeavesTheRestNotStarted) {
  Recorded recorded;
  bool stop = false;
  BatchLedger ledger(items(), nullptr);
  HostPacing pacing({.waitSeconds = 5}, {.now = [] { return 0.0; },
                                         .sleep =
                                             [&](double) {
                                               stop = true;  // the user stops during the wait
                                             }});
  BatchRunHooks hooks;
  hooks.run = [&](size_t i) {
    recorded.events.push_back("run " + std::to_string(i));
    return ItemEnd::Done;
  };
  hooks.stopping = [&] { return stop; };
  runItemsInTurn(ledger, pacing, hooks);
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"run 0"}));
  EXPECT_EQ(ledger.tally(), (BatchTally{.done = 1, .notStarted = 4}));
}

// The disk refused an item's write: every later item would write to the same disk, so none
// starts, whatever its host.
TEST(BatchRun, ADiskThatRefusesLeavesTheRestNotStarted) {
  Recorded recorded;
  BatchLedger ledger(items(), nullptr);
  HostPacing pacing({.waitSeconds = 0}, recorded.clock());
  BatchRunHooks hooks;
  hooks.run = [&](size_t i) {
    recorded.events.push_back("run " + std::to_string(i));
    return i == 1 ? ItemEnd::DiskRefused : ItemEnd::Done;
  };
  runItemsInTurn(ledger, pacing, hooks);
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"run 0", "run 1"}));
  EXPECT_EQ(ledger.tally(), (BatchTally{.done = 1, .failed = 1, .notStarted = 3}));
}

}  // namespace
}  // namespace taotu
