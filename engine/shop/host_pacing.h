// Waits between the item pages asked of one host, as wget's --wait and --random-wait: a
// marketplace met with a burst of item pages answers with a slider.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "services/clock.h"
#include "services/text.h"

namespace taotu {

struct PacingChoice {
  double waitSeconds = 0;  // between two item pages of one host; 0: none
  bool random = false;     // each wait 0.5 to 1.5 times waitSeconds, drawn afresh
};

class HostPacing {
 public:
  // uniform gives numbers in [0, 1); by default a generator of the pacing's own.
  HostPacing(PacingChoice choice, WaitClock clock, std::function<double()> uniform = {});

  // The seconds to wait before the item page at this address may be asked for; the moment is
  // taken for it, so that the next page of its host waits a whole gap after it. The first
  // page of a host, and a page that is no web address (a saved page), wait nothing. Any thread.
  double reserve(const Text& itemAddress);
  // reserve, then that long a pause through the clock.
  void pace(const Text& itemAddress);

 private:
  PacingChoice choice_;
  WaitClock clock_;
  std::function<double()> uniform_;
  std::mt19937 generator_{std::random_device{}()};
  std::mutex mutex_;
  std::map<std::string, double> nextAllowed_;  // host → the earliest moment for its next page
};

}  // namespace taotu
