// The local clock, to the second.
#pragma once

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

}  // namespace taotu
