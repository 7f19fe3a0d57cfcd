/*
 * Reads local time into a DateTime with one-based month and full year, and builds the real
 * WaitClock from the steady clock and a thread sleep.
 */
#include "services/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace taotu {

DateTime currentTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the conversion fails, every field of the result stays zero.
  if (localtime_r(&now, &local) == nullptr) return {};
  // struct tm counts years from 1900 and months from 0, so tm_mon 11 becomes month 12.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

int yearOf(const DateTime& d) {
  return d.year;
}
int monthOf(const DateTime& d) {
  return d.month;
}
int dayOf(const DateTime& d) {
  return d.day;
}
int hourOf(const DateTime& d) {
  return d.hour;
}
int minuteOf(const DateTime& d) {
  return d.minute;
}
int secondOf(const DateTime& d) {
  return d.second;
}

WaitClock realWaitClock() {
  return {.now =
              [] {
                // Seconds since the steady clock's unspecified epoch: only differences between two
                // readings carry meaning.
                return std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
              },
          .sleep =
              [](double seconds) {
                // A zero or negative pause returns at once without sleeping.
                if (seconds > 0)
                  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
              }};
}

}  // namespace taotu
