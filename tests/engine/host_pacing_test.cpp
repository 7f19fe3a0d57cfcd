// Waits between the item pages of one host, on a clock the test moves: the first page of a
// host waits nothing, each later one a whole gap after the one before (0.5 to 1.5 times it
// with --random-wait), other hosts and saved pages not at all.
#include "engine/shop/host_pacing.h"

#include <gtest/gtest.h>

namespace taotu {
namespace {

struct FakeClock {
  double now = 100;
  std::vector<double> sleeps;
  WaitClock clock() {
    return {.now = [this] { return now; },
            .sleep =
                [this](double seconds) {
                  sleeps.push_back(seconds);
                  now += seconds;
                }};
  }
};

TEST(HostPacing, WaitsBetweenThePagesOfOneHostOnly) {
  FakeClock fake;
  HostPacing pacing({.waitSeconds = 2}, fake.clock());
  pacing.pace("https://item.taobao.com/item.htm?id=1");
  pacing.pace("https://item.taobao.com/item.htm?id=2");
  pacing.pace("https://detail.1688.com/offer/3.html");  // another host: no wait
  fake.now += 0.5;                                      // the item took its time
  pacing.pace("https://ITEM.taobao.com:443/item.htm?id=4");
  fake.now += 5;  // longer than the wait: none left
  pacing.pace("https://item.taobao.com/item.htm?id=5");
  pacing.pace("/home/seller/saved/item.html");  // a saved page asks no host
  EXPECT_EQ(fake.sleeps, (std::vector<double>{2, 1.5}));
}

TEST(HostPacing, PagesAskedSideBySideTakeTurns) {
  FakeClock fake;
  HostPacing pacing({.waitSeconds = 3}, fake.clock());
  std::vector<double> waits;
  for (int i = 0; i < 3; ++i) waits.push_back(pacing.reserve("http://item.taobao.com/item.htm"));
  EXPECT_EQ(waits, (std::vector<double>{0, 3, 6}));
  EXPECT_TRUE(fake.sleeps.empty());
}

TEST(HostPacing, RandomWaitsLieBetweenHalfAndOneAndAHalfTimesTheWait) {
  FakeClock fake;
  std::vector<double> draws{0.0, 0.25, 0.999};
  size_t drawn = 0;
  HostPacing pacing({.waitSeconds = 2, .random = true}, fake.clock(),
                    [&] { return draws[drawn++ % draws.size()]; });
  for (int i = 0; i < 4; ++i) pacing.pace("https://item.taobao.com/item.htm");
  ASSERT_EQ(fake.sleeps.size(), 3u);
  EXPECT_DOUBLE_EQ(fake.sleeps[0], 1.0);
  EXPECT_DOUBLE_EQ(fake.sleeps[1], 1.5);
  EXPECT_NEAR(fake.sleeps[2], 2.998, 1e-9);
  // Drawn by the pacing itself: within the bounds.
  FakeClock own;
  HostPacing drawing({.waitSeconds = 2, .random = true}, own.clock());
  for (int i = 0; i < 50; ++i) drawing.pace("https://item.taobao.com/item.htm");
  for (double seconds : own.sleeps) {
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 3.0);
  }
}

TEST(HostPacing, NoWaitAsksNothingOfTheClock) {
  HostPacing pacing({}, WaitClock{});
  EXPECT_EQ(pacing.reserve("https://item.taobao.com/item.htm"), 0);
  pacing.pace("https://item.taobao.com/item.htm");
}

}  // namespace
}  // namespace taotu
