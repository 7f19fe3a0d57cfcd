#include "engine/store_plan.h"

#include <algorithm>

#include "engine/store_step.h"
#include "services/files.h"

namespace taotu {

StorePlan::StorePlan(FetchScheduler& fetches, PictureFolder* pictureFolder)
    : fetches_(fetches),
      pictureFolder_(pictureFolder),
      horizon_(static_cast<size_t>(std::max(0, fetches.horizon()))) {}

void StorePlan::Foresight::announce(const Text& address) {
  if (std::find(plan_.documents_.begin(), plan_.documents_.end(), address) !=
      plan_.documents_.end())
    return;
  plan_.documents_.push_back(address);
  plan_.fetches_.expect(address, FetchKind::Document);
}

std::shared_ptr<const FetchAnswer> StorePlan::Foresight::peek(const Text& address) {
  return plan_.fetches_.take(address, FetchKind::Document);
}

void StorePlan::Foresight::add(StoreList list) {
  if (list.candidates.empty()) return;
  for (const Segment& segment : plan_.segments_)
    if (segment.walked == 0 && segment.list == list) return;  // foreseen already
  plan_.segments_.push_back(Segment(std::move(list)));
  plan_.extend(job_);
}

void StorePlan::foresee(PageJobState& job, const std::function<void(Foresight&)>& look) {
  if (horizon_ == 0) return;
  Foresight foresight(*this, job);
  look(foresight);
}

void StorePlan::writePicturesInto(const Text& folder) {
  if (pictureFolder_) pictureFolder_->set(folder);
}

Bytes StorePlan::fetchDocument(const Text& address) {
  return documentAnswer(address)->body;
}

std::shared_ptr<const FetchAnswer> StorePlan::documentAnswer(const Text& address) {
  std::shared_ptr<const FetchAnswer> answer = fetches_.take(address, FetchKind::Document);
  const auto announced = std::find(documents_.begin(), documents_.end(), address);
  if (announced != documents_.end()) {
    documents_.erase(announced);
    fetches_.release(address, FetchKind::Document);
  }
  if (documentHeard_) documentHeard_(address, *answer);
  return answer;
}

std::shared_ptr<const FetchAnswer> StorePlan::fetchPicture(const Text& address) {
  return fetches_.take(address, FetchKind::Picture);
}

void StorePlan::storeAll(PageJobState& job, const StoreList& list, const AfterEach& afterEach) {
  if (list.candidates.empty()) return;
  job.events.found(job.stage, static_cast<int>(list.candidates.size()));
  // Once the disk has refused a write, no later stage's picture could be written either.
  if (job.store.diskError() != DiskError::None) return;
  begin(job, list);
  Text folder = list.folder;
  for (size_t i = 0; i < list.candidates.size(); ++i) {
    const Candidate& candidate = list.candidates[i];
    const int ordinal =
        list.ordinal ? ++*list.ordinal : list.firstOrdinal + static_cast<int>(i) + 1;
    const Text sequential = sequentialName(list.scheme, ordinal, job.stageCounter, candidate.kind);
    const bool written = storeImage(job, folder, candidate.link, sequential);
    if (written) ++job.stageCounter;
    const Text name = chosenName(job.choices.smartSorting, sequential, candidate.link);
    if (afterEach) afterEach(candidate, name, written);
    // The stage's pictures that arrived whole before the disk refused are kept; the walk
    // stops at the first that did not.
    if (!written && job.store.diskError() != DiskError::None) break;
    followed(job, ordinal, name, written);
  }
  if (!segments_.empty()) segments_.pop_front();
}

// A list walked as foreseen keeps its plan; any other makes every foreseen list void.
void StorePlan::begin(PageJobState& job, const StoreList& list) {
  if (horizon_ == 0) return;
  const int ordinal = list.ordinal ? list.ordinal->load() : list.firstOrdinal;
  if (!segments_.empty() && segments_.front().walked == 0 && segments_.front().list == list &&
      ordinal == list.firstOrdinal && job.stageCounter == 1)
    return;
  segments_.clear();
  Segment segment(list);
  segment.ordinal = ordinal;
  segment.counter = job.stageCounter;
  segments_.push_back(std::move(segment));
  planAgain(job);
}

void StorePlan::followed(PageJobState& job, int ordinal, const Text& name, bool written) {
  if (horizon_ == 0) return;
  Segment& segment = segments_.front();
  bool asPlanned = false;
  if (segment.planned > segment.walked) {
    const Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.stores) {
      written_.erase({segment.list.folder, step.name});
      fetches_.release(step.link, FetchKind::Picture);
    }
    asPlanned = step.ordinal == ordinal && step.name == name && step.stores == written;
  }
  ++segment.walked;
  if (asPlanned) {
    extend(job);
    return;
  }
  // A transfer failed, a name appeared or vanished, an option or another job moved on: the
  // rest is planned from what happened.
  segment.planned = segment.walked;
  segment.ordinal = ordinal;
  segment.counter = job.stageCounter;
  for (size_t i = 1; i < segments_.size(); ++i) {
    segments_[i].planned = 0;
    segments_[i].ordinal = segments_[i].list.firstOrdinal;
    segments_[i].counter = 1;
  }
  planAgain(job);
}

// Plans afresh from each segment's state; the new plan is announced before the old one is
// let go, so that a transfer both want is kept.
void StorePlan::planAgain(PageJobState& job) {
  const std::deque<Step> old = std::move(steps_);
  steps_.clear();
  written_.clear();
  extend(job);
  for (const Step& step : old)
    if (step.stores) fetches_.release(step.link, FetchKind::Picture);
}

void StorePlan::extend(PageJobState& job) {
  for (Segment& segment : segments_) {
    while (steps_.size() < horizon_ && segment.planned < segment.list.candidates.size())
      planNext(job, segment);
    if (segment.planned < segment.list.candidates.size()) return;
  }
}

void StorePlan::planNext(PageJobState& job, Segment& segment) {
  const Candidate& candidate = segment.list.candidates[segment.planned++];
  Step step;
  step.link = candidate.link;
  step.ordinal = ++segment.ordinal;
  step.name =
      chosenName(job.choices.smartSorting,
                 sequentialName(segment.list.scheme, step.ordinal, segment.counter, candidate.kind),
                 candidate.link);
  step.stores = !step.name.empty() && !taken(segment.list.folder, step.name);
  if (step.stores) {
    ++segment.counter;
    written_.insert({segment.list.folder, step.name});
    fetches_.expect(step.link, FetchKind::Picture);
  }
  steps_.push_back(std::move(step));
}

// Whether the walk will find the name taken: on disk, or by a link planned before it.
bool StorePlan::taken(const Text& folder, const Text& name) const {
  if (fileExists(concatText(folder, name))) return true;
  if (name.find_first_of("*?") == Text::npos) return written_.count({folder, name}) > 0;
  for (auto at = written_.lower_bound({folder, Text()});
       at != written_.end() && at->first == folder; ++at)
    if (nameMatches(name, at->second)) return true;
  return false;
}

}  // namespace taotu
