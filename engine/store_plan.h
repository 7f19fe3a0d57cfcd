// The store loop every stage shares: walks a stage's accepted links in order through the
// store-if-absent step. When the job fetches ahead, it first predicts which links will be
// written, and under which names, and announces only those; a prediction that misses makes
// it plan the rest again from what happened.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "engine/page_job.h"
#include "services/fetch_scheduler.h"

namespace taotu {

struct Candidate {
  Text link;  // as logged, fetched and replaced in a description
  Text kind;  // ".jpg", ".gif" or ".png"
  bool operator==(const Candidate&) const = default;
};

// One stage's accepted links, in the order it stores them.
struct StoreList {
  Text folder;  // the stage folder, with its trailing backslash
  NameScheme scheme = NameScheme::Counter;
  std::vector<Candidate> candidates;
  // Gives each link its ordinal: the job's description counter (see JobPlace), raised for
  // every link; without one, firstOrdinal plus the link's position in the list (from 1).
  std::atomic<int>* ordinal = nullptr;
  int firstOrdinal = 0;
  bool operator==(const StoreList&) const = default;
};

// The folder a job's pictures are written into as they arrive, read by the threads of its
// transfers: the stage folder last made. A picture fetched ahead for a later stage is moved
// into that stage's folder when its turn comes.
class PictureFolder {
 public:
  void set(const Text& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
  }
  Text get() const {
    std::lock_guard lock(mutex_);
    return folder_;
  }

 private:
  mutable std::mutex mutex_;
  Text folder_;
};

class StorePlan {
 public:
  explicit StorePlan(FetchScheduler& fetches, PictureFolder* pictureFolder = nullptr);

  // What a job that fetches ahead tells the plan before a stage's turn comes.
  class Foresight {
   public:
    Foresight(StorePlan& plan, PageJobState& job) : plan_(plan), job_(job) {}
    // A page, description or sheet the job will fetch with fetchDocument.
    void announce(const Text& address);
    // An announced document's answer, waiting for it.
    std::shared_ptr<const FetchAnswer> peek(const Text& address);
    // A later stage's list, as its stage will walk it.
    void add(StoreList list);

   private:
    StorePlan& plan_;
    PageJobState& job_;
  };
  // Runs `look` only when the job fetches ahead.
  void foresee(PageJobState& job, const std::function<void(Foresight&)>& look);

  // The folder pictures fetched from now on are written into as they arrive: the stage
  // folder last made.
  void writePicturesInto(const Text& folder);

  // The body of a page, description or sheet.
  Bytes fetchDocument(const Text& address);
  // The whole answer for a page, description or sheet.
  std::shared_ptr<const FetchAnswer> documentAnswer(const Text& address);
  // Hears, on the job's thread, each answer documentAnswer hands out.
  void onDocument(std::function<void(const Text& address, const FetchAnswer&)> heard) {
    documentHeard_ = std::move(heard);
  }
  // A picture's answer, for the store-if-absent step.
  std::shared_ptr<const FetchAnswer> fetchPicture(const Text& address);

  // After each link: the name chosen for it (empty when it gives none) and whether a file was
  // written under it now.
  using AfterEach = std::function<void(const Candidate&, const Text& name, bool written)>;
  // Stores each link of the list in order with storeImage under its sequential name; after
  // each newly written file raises the stage counter; calls afterEach after every link.
  void storeAll(PageJobState& job, const StoreList& list, const AfterEach& afterEach = {});

 private:
  // One link as the plan expects the walk to find it.
  struct Step {
    Text link;
    Text name;  // the name chosen, sequential or the link's own
    int ordinal = 0;
    bool stores = false;  // the name is free, so the link is fetched and written
  };
  // A list being walked or foreseen, with what the plan has simulated of it so far.
  struct Segment {
    explicit Segment(StoreList walked) : list(std::move(walked)), ordinal(list.firstOrdinal) {}
    StoreList list;
    size_t planned = 0;  // links planned
    size_t walked = 0;   // links the walk has passed
    int ordinal = 0;     // after the last link planned
    int counter = 1;     // after the last link planned
  };

  void begin(PageJobState& job, const StoreList& list);
  void followed(PageJobState& job, int ordinal, const Text& name, bool written);
  void planAgain(PageJobState& job);
  void extend(PageJobState& job);
  void planNext(PageJobState& job, Segment& segment);
  bool taken(const Text& folder, const Text& name) const;

  FetchScheduler& fetches_;
  PictureFolder* const pictureFolder_;
  const size_t horizon_;
  std::deque<Segment> segments_;  // the one being walked first, then those foreseen
  std::deque<Step> steps_;        // planned and not yet walked, across segments
  // (folder, name) of every planned step that stores: names the walk will have written.
  std::set<std::pair<Text, Text>> written_;
  std::vector<Text> documents_;  // announced and not yet fetched
  std::function<void(const Text&, const FetchAnswer&)> documentHeard_;
};

}  // namespace taotu
