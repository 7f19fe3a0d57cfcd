// The per-item folder and the letter-digit names of the description pictures.
#include <gtest/gtest.h>

#include <set>

#include "engine/page_job.h"
#include "form/form_jobs.h"
#include "services/text.h"
#include "tests/support/recording_form.h"

namespace taotu {
namespace {

// Each letter covers ten numbers, group g = (n - 1) / 10 + 1, written like spreadsheet columns.
// For example, 261 gives g = 27, "AA"; 7020 gives g = 702 = 26·26 + 26, "ZZ"; 7021 gives g = 703,
// "AAA".
TEST(Naming, LetterGroupsTenLinksAndRunsOnLikeSpreadsheetColumns) {
  const std::vector<std::pair<int, Text>> cases = {
      {1, "A"},    {10, "A"},   {11, "B"},    {20, "B"},    {21, "C"},
      {251, "Z"},  {260, "Z"},  {261, "AA"},  {270, "AA"},  {271, "AB"},
      {520, "AZ"}, {521, "BA"}, {6760, "YZ"}, {7020, "ZZ"}, {7021, "AAA"}};
  for (const auto& [n, letter] : cases) EXPECT_EQ(nameLetter(n), letter) << n;
}

// Runs every number up to 100000 so that any group landing on a multiple of 26 must still carry
// into letters and never yield a character outside A to Z.
TEST(Naming, LettersAreOnlyCapitalLetters) {
  for (int n = 1; n <= 100000; ++n)
    for (char c : nameLetter(n)) ASSERT_TRUE(c >= 'A' && c <= 'Z') << n;
}

// The digit is the remainder by ten, with a remainder of 0 giving 10. So 20 and 260 give 10, 259
// gives 9, and 0 also gives 10.
TEST(Naming, DigitRunsOneToTen) {
  const std::vector<std::pair<double, int>> cases = {{1, 1},   {9, 9},   {10, 10},  {11, 1},
                                                     {20, 10}, {259, 9}, {260, 10}, {0, 10}};
  for (const auto& [x, d] : cases) EXPECT_EQ(nameDigit(x), d) << x;
  // The first two sources show d(n) - 1 as a real: 0 to 9.
  EXPECT_EQ(realToText(nameDigit(10) - 1.0), "9");
  EXPECT_EQ(realToText(nameDigit(11) - 1.0), "0");
}

// The value after the first "id=" ends at '&' or at the next "id=". So "7id=8" keeps "7" and
// "id=id=5" keeps nothing. Slashes and backslashes become "_", so a key is one path element.
TEST(Naming, ItemKeyIsTheFirstIdValue) {
  const std::vector<std::pair<Text, Text>> cases = {
      {"https://item.taobao.com/item.htm?id=520&ns=1", "520"},
      {"https://item.taobao.com/item.htm?spm=a&id=520", "520"},
      {"https://x/item.htm?id=", ""},
      {"https://x/item.htm?id=&ns=1", ""},
      {"https://x/item.htm?id=id=5", ""},
      {"https://x/item.htm?id=7id=8", "7"},
      // A longer name ending in "id=" comes first, and its value is taken.
      {"https://detail.tmall.com/item.htm?userid=99&id=520", "99"},
      {"https://x/?id=..\\..\\", ".._.._"},
      {"https://x/?id=a/b", "a_b"},
      {"https://x/?id=宝贝", "宝贝"},
  };
  for (const auto& [address, key] : cases) EXPECT_EQ(itemKey(address), key) << address;
}

// The match on "id=" is case-sensitive, so "ID=520" finds no key and the folder takes a clock-made
// run of 9 to 14 digits instead. With smart sorting off there is no job folder at all.
TEST(Naming, JobFolderFollowsTheSmartSortingOption) {
  test::RecordingForm form;
  form.put(Control::ItemUrlBox, "https://item.taobao.com/item.htm?id=520");
  EXPECT_EQ(makeJobFolder(form), "\\520_柯岫淘图");
  form.put(Control::ItemUrlBox, "https://item.taobao.com/item.htm?ID=520");
  const Text clock = makeJobFolder(form);
  const Text suffix = "_柯岫淘图";
  ASSERT_TRUE(clock.starts_with("\\") && clock.ends_with(suffix)) << clock;
  const Text key = clock.substr(1, clock.size() - 1 - suffix.size());
  EXPECT_GE(key.size(), 9u);  // 2024 3 5 7 8 9 at the shortest
  EXPECT_LE(key.size(), 14u);
  for (char c : key) EXPECT_TRUE(c >= '0' && c <= '9') << key;
  form.tick(Control::SmartSortingOption, false);
  EXPECT_EQ(makeJobFolder(form), "");
}

}  // namespace
}  // namespace taotu
