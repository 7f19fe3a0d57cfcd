#include "services/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace taotu {
namespace {

// The clock reads local time: the fields, put back through mktime, give the system's
// time to within the second or two between the readings.
TEST(Clock, ReadsTheLocalTimeToTheSecond) {
  std::time_t before = std::time(nullptr);
  DateTime now = currentTime();
  std::time_t after = std::time(nullptr);

  EXPECT_GE(yearOf(now), 2024);
  EXPECT_TRUE(monthOf(now) >= 1 && monthOf(now) <= 12);
  EXPECT_TRUE(dayOf(now) >= 1 && dayOf(now) <= 31);
  EXPECT_TRUE(hourOf(now) >= 0 && hourOf(now) <= 23);
  EXPECT_TRUE(minuteOf(now) >= 0 && minuteOf(now) <= 59);
  EXPECT_TRUE(secondOf(now) >= 0 && secondOf(now) <= 60);  // 60: a leap second

  std::tm fields{};
  fields.tm_year = yearOf(now) - 1900;
  fields.tm_mon = monthOf(now) - 1;
  fields.tm_mday = dayOf(now);
  fields.tm_hour = hourOf(now);
  fields.tm_min = minuteOf(now);
  fields.tm_sec = secondOf(now);
  fields.tm_isdst = -1;
  std::time_t read = std::mktime(&fields);
  EXPECT_GE(read, before - 1);
  EXPECT_LE(read, after + 1);
}

}  // namespace
}  // namespace taotu
