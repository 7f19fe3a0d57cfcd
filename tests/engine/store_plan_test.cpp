// The store loop's plan, against a scheduler that only records: every picture the walk
// fetches was announced ahead of its turn, nothing announced is left held, and what is
// announced but never taken is exactly what a failed picture makes unnecessary.
#include "engine/store_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/links.h"
#include "tests/engine/job_harness.h"

namespace taotu::test {
namespace {

// Answers every address with its own text, except those it is told are missing; records what
// is announced, released and taken.
class RecordingScheduler : public FetchScheduler {
 public:
  RecordingScheduler(int horizon, std::set<Text> missing)
      : horizon_(horizon), missing_(std::move(missing)) {}

  void expect(const Text& address) override {
    ++asks_[address];
    announced_.insert(address);
    events_.push_back("expect " + address);
  }
  void release(const Text& address) override {
    --asks_[address];
    events_.push_back("release " + address);
  }
  std::shared_ptr<const FetchAnswer> take(const Text& address) override {
    if (asks_[address] <= 0) unannounced_.push_back(address);
    taken_.insert(address);
    events_.push_back("take " + address);
    FetchAnswer answer;
    if (!missing_.count(address)) answer = {Bytes(address.begin(), address.end()), true, 200};
    return std::make_shared<const FetchAnswer>(answer);
  }
  int horizon() const override { return horizon_; }

  // Taken without having been announced: fetched only when the walk got there.
  const std::vector<Text>& unannounced() const { return unannounced_; }
  std::set<Text> announcedNeverTaken() const {
    std::set<Text> left;
    for (const Text& address : announced_)
      if (!taken_.count(address)) left.insert(address);
    return left;
  }
  bool allReleased() const {
    for (const auto& [address, asks] : asks_)
      if (asks != 0) return false;
    return true;
  }
  const std::vector<Text>& events() const { return events_; }

 private:
  int horizon_;
  std::set<Text> missing_;
  std::map<Text, int> asks_;
  std::set<Text> announced_, taken_;
  std::vector<Text> unannounced_;
  std::vector<Text> events_;
};

StoreList listOf(const TempFolder& save, NameScheme scheme, const std::vector<Text>& links) {
  StoreList list{folderWithBackslash(save.text()), scheme, {}, nullptr};
  if (scheme != NameScheme::Counter) list.ordinal = &imageOrdinal;
  for (const Text& link : links)
    list.candidates.push_back({link, link.ends_with(".png") ? ".png" : ".jpg"});
  return list;
}

std::vector<Text> links(const Text& prefix, int count) {
  std::vector<Text> all;
  for (int i = 1; i <= count; ++i) all.push_back("http://h/" + prefix + intToText(i) + ".jpg");
  return all;
}

struct PlanCase {
  std::string name;
  NameScheme scheme;
  std::vector<Text> links;
  std::set<Text> missing;
  std::vector<Text> existing;  // names already in the folder
  bool smartSorting = true;
  std::set<Text> announcedForNothing = {};
  int horizon = 4;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
  *out << c.name;
}

class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, AnnounceWhatTheWalkFetchesAndNothingElse) {
  const PlanCase& c = GetParam();
  TempFolder save;
  for (const Text& name : c.existing) std::ofstream(save.path() / textToUtf8(name)) << "kept";
  RecordingScheduler fetches(c.horizon, c.missing);
  StorePlan plan(fetches);
  RecordingForm form;
  form.tick(Control::SmartSortingOption, c.smartSorting);
  PageJobState job{form, plan};
  job.smartSorting = c.smartSorting;
  job.stageCounter = 1;
  imageOrdinal = 0;

  const StoreList list = listOf(save, c.scheme, c.links);
  plan.foresee(job, [&](StorePlan::Foresight& ahead) { ahead.add(list); });
  plan.storeAll(job, list);

  EXPECT_EQ(fetches.unannounced(), std::vector<Text>{});
  EXPECT_EQ(fetches.announcedNeverTaken(), c.announcedForNothing);
  EXPECT_TRUE(fetches.allReleased());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Plans,
    ::testing::Values(PlanCase{"everyPictureArrives", NameScheme::Counter, links("a", 12), {}, {}},
                      PlanCase{"aFailureShiftsTheNamesAfterIt",
                               NameScheme::Counter,
                               links("a", 12),
                               {"http://h/a3.jpg", "http://h/a9.jpg"},
                               {}},
                      PlanCase{"anExistingNameStopsTheCounter",
                               NameScheme::Counter,
                               links("a", 12),
                               {"http://h/a2.jpg"},
                               {"6.jpg"}},
                      PlanCase{"secondRun", NameScheme::Counter, links("a", 12), {}, {"1.jpg"}},
                      PlanCase{"ordinalNames",
                               NameScheme::LetterOrdinal,
                               links("d", 23),
                               {"http://h/d4.jpg"},
                               {"A7.jpg", "C0.jpg"}},
                      // Own names: the first a.jpg fails, so the second is written; "c?.jpg" is
                      // looked for as a pattern and finds cx.jpg.
                      PlanCase{"ownNamesThatRepeat",
                               NameScheme::Counter,
                               {"http://h/x/a.jpg", "http://h/y/a.jpg", "http://h/z/b.jpg",
                                "http://h/w/b.jpg", "http://h/v/cx.jpg", "http://h/u/c?.jpg"},
                               {"http://h/x/a.jpg"},
                               {},
                               false},
                      // Planned as if t1 arrived, t11 would be B1.jpg; t1 fails, so t11 is B10.jpg,
                      // which exists: its transfer was started for nothing.
                      PlanCase{"aFailureShiftsANameOntoOneThatExists",
                               NameScheme::LetterCounter,
                               links("t", 11),
                               {"http://h/t1.jpg"},
                               {"B10.jpg"},
                               true,
                               {"http://h/t11.jpg"},
                               16}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(StorePlan, ALaterListForeseenIsAnnouncedBeforeTheFirstListEnds) {
  TempFolder save;
  RecordingScheduler fetches(4, {});
  StorePlan plan(fetches);
  RecordingForm form;
  PageJobState job{form, plan};
  job.smartSorting = true;
  const StoreList first = listOf(save, NameScheme::Counter, links("a", 6));
  StoreList second = listOf(save, NameScheme::Counter, links("b", 3));
  second.folder = concatText(second.folder, "other\\");
  plan.foresee(job, [&](StorePlan::Foresight& ahead) {
    ahead.add(first);
    ahead.add(second);
  });
  job.stageCounter = 1;
  plan.storeAll(job, first);
  const std::vector<Text> events = fetches.events();
  const auto firstOfSecond = std::find(events.begin(), events.end(), "expect http://h/b1.jpg");
  const auto lastOfFirst = std::find(events.begin(), events.end(), "take http://h/a6.jpg");
  EXPECT_LT(firstOfSecond, lastOfFirst);

  job.stageCounter = 1;
  plan.storeAll(job, second);
  EXPECT_EQ(fetches.unannounced(), std::vector<Text>{});
  EXPECT_TRUE(fetches.allReleased());
}

TEST(StorePlan, AListOtherThanForeseenIsPlannedAfreshAndTheForeseenLetGo) {
  TempFolder save;
  RecordingScheduler fetches(4, {});
  StorePlan plan(fetches);
  RecordingForm form;
  PageJobState job{form, plan};
  job.smartSorting = true;
  plan.foresee(job, [&](StorePlan::Foresight& ahead) {
    ahead.add(listOf(save, NameScheme::Counter, links("a", 6)));
  });
  job.stageCounter = 1;
  plan.storeAll(job, listOf(save, NameScheme::Counter, links("c", 6)));
  EXPECT_EQ(fetches.unannounced(), std::vector<Text>{});
  EXPECT_TRUE(fetches.allReleased());
}

TEST(StorePlan, OneAtATimeAnnouncesNothing) {
  TempFolder save;
  RecordingScheduler fetches(0, {"http://h/a2.jpg"});
  StorePlan plan(fetches);
  RecordingForm form;
  PageJobState job{form, plan};
  bool looked = false;
  plan.foresee(job, [&](StorePlan::Foresight&) { looked = true; });
  job.stageCounter = 1;
  plan.storeAll(job, listOf(save, NameScheme::Counter, links("a", 3)));
  EXPECT_FALSE(looked);
  EXPECT_EQ(fetches.events(), (std::vector<Text>{"take http://h/a1.jpg", "take http://h/a2.jpg",
                                                 "take http://h/a3.jpg"}));
}

}  // namespace
}  // namespace taotu::test
