// The store loop's plan, against a scheduler that only records: every picture the walk
// fetches was announced ahead of its turn, nothing announced is left held, and what is
// announced but never taken is exactly what a failed picture makes unnecessary.
#include "engine/store_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/original/links.h"
#include "tests/engine/job_harness.h"

namespace taotu::test {
namespace {

// Answers every address with its own text, except those it is told are missing; records what
// is announced, released and taken.
class RecordingScheduler : public FetchScheduler {
 public:
  RecordingScheduler(int horizon, std::set<Text> missing)
      : horizon_(horizon), missing_(std::move(missing)) {}

  void expect(const Text& address, FetchKind) override {
    ++asks_[address];
    announced_.insert(address);
    events_.push_back("expect " + address);
  }
  void release(const Text& address, FetchKind) override {
    --asks_[address];
    events_.push_back("release " + address);
  }
  std::shared_ptr<const FetchAnswer> take(const Text& address, FetchKind) override {
    if (asks_[address] <= 0) unannounced_.push_back(address);
    taken_.insert(address);
    events_.push_back("take " + address);
    FetchAnswer answer;
    if (!missing_.count(address)) {
      answer.body.assign(address.begin(), address.end());
      answer.complete = true;
      answer.status = 200;
    }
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

// A plan over a recording scheduler, with a job of its own and a folder to store in.
struct PlanRig {
  PlanRig(int horizon, std::set<Text> missing, bool smartSorting = true)
      : fetches(horizon, std::move(missing)) {
    job.choices.smartSorting = smartSorting;
  }
  StoreList list(NameScheme scheme, const std::vector<Text>& links) const {
    return listOf(save, scheme, links);
  }
  // Walks the list as its stage does: counter and ordinal start afresh.
  void store(const StoreList& list) {
    job.stageCounter = 1;
    imageOrdinal = 0;
    plan.storeAll(job, list);
  }
  TempFolder save;
  RecordingScheduler fetches;
  StorePlan plan{fetches};
  JobEvents events;
  PageJobState job{events, plan};
};

class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, AnnounceWhatTheWalkFetchesAndNothingElse) {
  const PlanCase& c = GetParam();
  PlanRig rig(c.horizon, c.missing, c.smartSorting);
  for (const Text& name : c.existing) std::ofstream(rig.save.path() / textToUtf8(name)) << "kept";
  const StoreList list = rig.list(c.scheme, c.links);
  rig.plan.foresee(rig.job, [&](StorePlan::Foresight& ahead) { ahead.add(list); });
  rig.store(list);

  EXPECT_EQ(rig.fetches.unannounced(), std::vector<Text>{});
  EXPECT_EQ(rig.fetches.announcedNeverTaken(), c.announcedForNothing);
  EXPECT_TRUE(rig.fetches.allReleased());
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
  PlanRig rig(4, {});
  const StoreList first = rig.list(NameScheme::Counter, links("a", 6));
  StoreList second = rig.list(NameScheme::Counter, links("b", 3));
  second.folder = concatText(second.folder, "other\\");
  rig.plan.foresee(rig.job, [&](StorePlan::Foresight& ahead) {
    ahead.add(first);
    ahead.add(second);
  });
  rig.store(first);
  const std::vector<Text> events = rig.fetches.events();
  const auto firstOfSecond = std::find(events.begin(), events.end(), "expect http://h/b1.jpg");
  const auto lastOfFirst = std::find(events.begin(), events.end(), "take http://h/a6.jpg");
  EXPECT_LT(firstOfSecond, lastOfFirst);

  rig.store(second);
  EXPECT_EQ(rig.fetches.unannounced(), std::vector<Text>{});
  EXPECT_TRUE(rig.fetches.allReleased());
}

TEST(StorePlan, AListOtherThanForeseenIsPlannedAfreshAndTheForeseenLetGo) {
  PlanRig rig(4, {});
  rig.plan.foresee(rig.job, [&](StorePlan::Foresight& ahead) {
    ahead.add(rig.list(NameScheme::Counter, links("a", 6)));
  });
  rig.store(rig.list(NameScheme::Counter, links("c", 6)));
  EXPECT_EQ(rig.fetches.unannounced(), std::vector<Text>{});
  EXPECT_TRUE(rig.fetches.allReleased());
}

TEST(StorePlan, OneAtATimeAnnouncesNothing) {
  PlanRig rig(0, {"http://h/a2.jpg"});
  bool looked = false;
  rig.plan.foresee(rig.job, [&](StorePlan::Foresight&) { looked = true; });
  rig.store(rig.list(NameScheme::Counter, links("a", 3)));
  EXPECT_FALSE(looked);
  EXPECT_EQ(rig.fetches.events(), (std::vector<Text>{"take http://h/a1.jpg", "take http://h/a2.jpg",
                                                     "take http://h/a3.jpg"}));
}

}  // namespace
}  // namespace taotu::test
