// The local clock, to the second; and the clock waits are taken on, as a seam.
#pragma once

#include <functional>

namespace taotu {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

DateTime currentTime();
int yearOf(const DateTime& d);
int monthOf(const DateTime& d);
int dayOf(const DateTime& d);
int hourOf(const DateTime& d);
int minuteOf(const DateTime& d);
int secondOf(const DateTime& d);

// Seconds on a clock that only goes forward, and a pause of that many: the seam a wait is
// taken through, so that tests let time pass without sleeping.
struct WaitClock {
  std::function<double()> now;
  std::function<void(double seconds)> sleep;
};
WaitClock realWaitClock();

}  // namespace taotu
