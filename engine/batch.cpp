#include "engine/batch.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/dispatch.h"
#include "engine/original/links.h"
#include "engine/page_job.h"
#include "services/fetch_scheduler.h"
#include "services/job_multi.h"

namespace taotu {
namespace {

// What two items may not write at the same time: the folder the item's job writes into
// directly. Empty: the item's folder cannot be known before it runs, and it runs alone.
Text folderClaim(const JobChoices& choices) {
  const Text save = folderWithBackslash(choices.saveFolder);
  if (jobKindOf(choices.address) != JobKind::Page || !choices.smartSorting) return save;
  if (findText(choices.address, "id=") > 0) return concatText(save, itemKey(choices.address));
  return {};
}

// The batch's state, under one mutex: which items run, and the telling in the batch's order.
class Batch {
 public:
  Batch(size_t items, BatchEvents& events) : events_(events), items_(items) {}

  // Runs fn (a telling of item index) now if the item is being told, else in its turn.
  void tell(size_t index, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (index == front_)
      fn();
    else
      items_[index].kept.push_back(std::move(fn));
  }

  void paged(size_t index) {
    std::lock_guard lock(mutex_);
    items_[index].paged = true;
    changed_.notify_all();
  }

  // The item's job is over: told so in its turn.
  void finished(size_t index, JobKind kind) {
    std::lock_guard lock(mutex_);
    Item& item = items_[index];
    item.kept.push_back([this, index, kind] { events_.itemEnds(index, kind); });
    item.running = false;
    item.done = true;
    advance();
    changed_.notify_all();
  }

  void run(const std::vector<JobRequest>& requests, int transfers) {
    const bool aside = transfers > 1;
    std::unique_ptr<TransferPool> pool =
        aside ? std::make_unique<TransferPool>(transfers) : nullptr;
    const int pooled = aside ? pool->transfers() : 1;
    // One set of connections for the whole batch, at most one per transfer to a host.
    const auto connections = std::make_shared<JobMulti>(pooled);
    const size_t runningAtMost = batchRunningItems(pooled);
    const size_t openAtMost = batchOpenItems(pooled);
    std::deque<std::atomic<int>> ordinals(requests.size());
    std::vector<std::thread> threads(requests.size());
    size_t previous = requests.size();  // the last item started
    for (size_t i = 0; i < requests.size(); ++i) {
      const Text claim = folderClaim(requests[i].choices);
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return running() < runningAtMost && open() < openAtMost &&
                 (previous == requests.size() || items_[previous].paged || front_ > previous) &&
                 claimFree(claim);
        });
      }
      joinFinished(threads);
      if (!events_.mayStart(i)) {
        std::lock_guard lock(mutex_);
        items_[i].kept.push_back([this, i] { events_.itemSkipped(i); });
        items_[i].done = true;
        advance();
        continue;
      }
      JobEvents& target = events_.itemEvents(i);
      {
        std::lock_guard lock(mutex_);
        Item& item = items_[i];
        item.started = item.running = true;
        item.claim = claim;
        item.kept.push_back([this, i] { events_.itemBegins(i); });
        advance();
      }
      previous = i;
      const JobPlace place{pool.get(), &ordinals[i], connections};
      threads[i] = std::thread([this, i, &requests, &target, place] {
        Told told(*this, i, target);
        const JobKind kind = runJob(requests[i], told, place);
        finished(i, kind);
      });
    }
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return front_ == items_.size(); });
    }
    for (std::thread& thread : threads)
      if (thread.joinable()) thread.join();
  }

 private:
  struct Item {
    std::vector<std::function<void()>> kept;  // tellings waiting for the item's turn
    bool started = false;
    bool running = false;
    bool paged = false;  // its page was had (or it has none)
    bool done = false;   // nothing more to tell
    Text claim;
  };

  // One item's events: consult at once, the rest in the item's turn.
  class Told final : public JobEvents {
   public:
    Told(Batch& batch, size_t index, JobEvents& target)
        : batch_(batch), index_(index), target_(target) {}
    void jobStarted(JobKind kind) override {
      if (kind != JobKind::Page) batch_.paged(index_);
      later([=](JobEvents& t) { t.jobStarted(kind); });
    }
    void consult(Choice choice, JobChoices& choices) override { target_.consult(choice, choices); }
    void itemStarted(const Text& key, const Text& folder) override {
      batch_.paged(index_);
      later([=](JobEvents& t) { t.itemStarted(key, folder); });
    }
    void found(PageStage stage, int count) override {
      later([=](JobEvents& t) { t.found(stage, count); });
    }
    void pictureTaken(const Text& address) override {
      later([=](JobEvents& t) { t.pictureTaken(address); });
    }
    void picture(const PictureEvent& event) override {
      later([=](JobEvents& t) { t.picture(event); });
    }
    void progress(int position) override {
      later([=](JobEvents& t) { t.progress(position); });
    }
    void logLine(const Text& line) override {
      later([=](JobEvents& t) { t.logLine(line); });
    }
    void styleSheet(const Text& address) override {
      later([=](JobEvents& t) { t.styleSheet(address); });
    }
    void descriptionWorking(const Text& text) override {
      later([=](JobEvents& t) { t.descriptionWorking(text); });
    }
    void description(const Text& html) override {
      later([=](JobEvents& t) { t.description(html); });
    }
    void status(const Text& text) override {
      later([=](JobEvents& t) { t.status(text); });
    }
    void stopped(JobStop stop, const Text& message) override {
      later([=](JobEvents& t) { t.stopped(stop, message); });
    }
    void itemFacts(const ItemFacts& facts) override {
      later([=](JobEvents& t) { t.itemFacts(facts); });
    }
    void itemEnded(const JobTally& tally) override {
      later([=](JobEvents& t) { t.itemEnded(tally); });
    }
    void jobEnded(JobKind kind) override {
      later([=](JobEvents& t) { t.jobEnded(kind); });
    }

   private:
    // Holds the face's events, not this object, which ends with the item's job.
    void later(std::function<void(JobEvents&)> fn) {
      batch_.tell(index_, [fn = std::move(fn), &target = target_] { fn(target); });
    }
    Batch& batch_;
    size_t index_;
    JobEvents& target_;
  };

  // With mutex_ held: tells what each item in turn has kept, moving on past every item that
  // has nothing more to tell.
  void advance() {
    while (front_ < items_.size()) {
      Item& item = items_[front_];
      for (std::function<void()>& fn : item.kept) fn();
      item.kept.clear();
      item.kept.shrink_to_fit();
      if (!item.done) break;
      ++front_;
    }
  }

  // With mutex_ held: items started and not yet told whole, and those still running.
  size_t open() const {
    size_t count = 0;
    for (size_t i = front_; i < items_.size(); ++i) count += items_[i].started;
    return count;
  }
  size_t running() const {
    size_t count = 0;
    for (size_t i = front_; i < items_.size(); ++i) count += items_[i].running;
    return count;
  }

  // With mutex_ held: no running item writes where this one would.
  bool claimFree(const Text& claim) const {
    for (size_t i = front_; i < items_.size(); ++i) {
      const Item& item = items_[i];
      if (item.running && (claim.empty() || item.claim.empty() || item.claim == claim))
        return false;
    }
    return true;
  }

  void joinFinished(std::vector<std::thread>& threads) {
    for (size_t i = 0; i < threads.size(); ++i) {
      bool over;
      {
        std::lock_guard lock(mutex_);
        over = items_[i].started && !items_[i].running;
      }
      if (over && threads[i].joinable()) threads[i].join();
    }
  }

  BatchEvents& events_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Item> items_;
  size_t front_ = 0;  // the item being told
};

}  // namespace

int batchRunningItems(int transfers) {
  // An item keeps two or three transfers busy on its own: its decisions wait for its bodies.
  return transfers > 1 ? transfers / 2 + 2 : 1;
}

int batchOpenItems(int transfers) {
  return 4 * batchRunningItems(transfers);
}

void runBatch(const std::vector<JobRequest>& requests, int transfers, BatchEvents& events) {
  Batch(requests.size(), events).run(requests, transfers);
}

}  // namespace taotu
