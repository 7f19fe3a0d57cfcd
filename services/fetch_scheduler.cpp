#include "services/fetch_scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace taotu {
namespace {

// Nothing ahead: each take is a fetch on the caller's thread, exactly when it asks.
class OneAtATime final : public FetchScheduler {
 public:
  explicit OneAtATime(FetchFunction fetch) : fetch_(std::move(fetch)) {}
  void expect(const Text&, FetchKind) override {}
  void release(const Text&, FetchKind) override {}
  std::shared_ptr<const FetchAnswer> take(const Text& address, FetchKind kind) override {
    return std::make_shared<const FetchAnswer>(fetch_(address, kind));
  }
  int horizon() const override { return 0; }

 private:
  FetchFunction fetch_;
};

}  // namespace

// The threads that run transfers, and every scheduler's queues they serve. One mutex guards
// the pool and all its schedulers' entries.
class TransferPool::Shared {
 public:
  Shared(int transfers, size_t heldBytes) : heldLimit_(heldBytes) {
    for (int i = 0; i < transfers; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads: fewer transfers at once
      }
    }
  }

  ~Shared() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    workToDo_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  int transfers() const { return static_cast<int>(workers_.size()); }

  class Ahead;

 private:
  enum class State { Queued, Running, Done, Dropped };
  struct Entry {
    Entry(Ahead* o, const Text& a, FetchKind k) : owner(o), address(a), kind(k) {}
    Ahead* owner;
    Text address;
    FetchKind kind;
    int asks = 0;  // announced asks not yet released
    int waiters = 0;
    bool urgent = false;
    State state = State::Queued;
    std::shared_ptr<const FetchAnswer> answer;
    size_t held = 0;  // what the body counts in held_
  };
  using EntryPtr = std::shared_ptr<Entry>;

  void work();
  EntryPtr nextToStart();

  const size_t heldLimit_;
  std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable answered_;
  std::vector<Ahead*> schedulers_;  // in the order they were made: earlier ones first
  size_t held_ = 0;                 // bytes of finished bodies still announced, all together
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// One job's view of the pool: its announced addresses and answers, fetched by its own fetch.
class TransferPool::Shared::Ahead final : public FetchScheduler {
 public:
  Ahead(std::shared_ptr<Shared> pool, FetchFunction fetch)
      : pool_(std::move(pool)), fetch_(std::move(fetch)) {
    std::lock_guard lock(pool_->mutex_);
    pool_->schedulers_.push_back(this);
  }

  // Drops what has not started and waits for this scheduler's transfers under way.
  ~Ahead() override {
    std::unique_lock lock(pool_->mutex_);
    ahead_.clear();
    urgent_.clear();
    for (auto& [key, entry] : entries_) forgetHeld(*entry);
    pool_->answered_.wait(lock, [&] { return running_ == 0; });
    std::erase(pool_->schedulers_, this);
  }

  void expect(const Text& address, FetchKind kind) override {
    std::lock_guard lock(pool_->mutex_);
    EntryPtr& entry = entries_[{address, kind}];
    if (!entry) {
      entry = std::make_shared<Entry>(this, address, kind);
      ahead_.push_back(entry);
      pool_->workToDo_.notify_one();
    } else if (entry->state == State::Done && entry->asks == 0) {
      hold(*entry);
    }
    ++entry->asks;
  }

  void release(const Text& address, FetchKind kind) override {
    std::lock_guard lock(pool_->mutex_);
    const auto found = entries_.find({address, kind});
    if (found == entries_.end() || found->second->asks == 0) return;
    const EntryPtr entry = found->second;
    // A transfer under way finishes first and is let go then: an ask may yet come back for it.
    if (--entry->asks > 0 || entry->waiters > 0 || entry->state == State::Running) return;
    forget(entry);
  }

  std::shared_ptr<const FetchAnswer> take(const Text& address, FetchKind kind) override {
    std::unique_lock lock(pool_->mutex_);
    EntryPtr& slot = entries_[{address, kind}];
    if (!slot) slot = std::make_shared<Entry>(this, address, kind);
    const EntryPtr entry = slot;
    if (entry->state == State::Queued && !entry->urgent) {
      entry->urgent = true;
      urgent_.push_back(entry);
      pool_->workToDo_.notify_one();
    }
    ++entry->waiters;
    pool_->answered_.wait(lock, [&] { return entry->state == State::Done; });
    --entry->waiters;
    if (entry->asks == 0 && entry->waiters == 0) forget(entry);
    return entry->answer;
  }

  int horizon() const override { return 8 * pool_->transfers(); }

  // The next transfer of this scheduler, with the pool's mutex held: what a take waits for
  // first, then (when `ahead`) what was announced, in its order.
  EntryPtr next(bool ahead) {
    std::deque<EntryPtr>& queue = ahead ? ahead_ : urgent_;
    while (!queue.empty()) {
      EntryPtr entry = std::move(queue.front());
      queue.pop_front();
      if (entry->state == State::Queued) return entry;
    }
    return nullptr;
  }

  // With the pool's mutex held, around the fetch.
  void started() { ++running_; }
  void finished(const EntryPtr& entry) {
    --running_;
    if (entry->asks > 0) {
      hold(*entry);
    } else if (entry->waiters == 0) {
      forget(entry);
    }
  }

  std::shared_ptr<const FetchAnswer> fetchSafely(const Text& address, FetchKind kind) {
    static const auto nothing = std::make_shared<const FetchAnswer>();
    try {
      return std::make_shared<const FetchAnswer>(fetch_(address, kind));
    } catch (...) {
      return nothing;  // as a fetch that brought nothing back
    }
  }

 private:
  void hold(Entry& entry) {
    entry.held = entry.answer ? entry.answer->body.size() : 0;
    pool_->held_ += entry.held;
  }

  void forgetHeld(Entry& entry) {
    if (entry.held == 0) return;
    pool_->held_ -= entry.held;
    entry.held = 0;
    pool_->workToDo_.notify_all();
  }

  // Lets go of an entry nobody asks for any more, with the mutex held: a transfer not started
  // is dropped, a finished body no longer counts.
  void forget(const EntryPtr& entry) {
    forgetHeld(*entry);
    if (entry->state == State::Queued) entry->state = State::Dropped;
    const auto found = entries_.find({entry->address, entry->kind});
    if (found != entries_.end() && found->second == entry) entries_.erase(found);
  }

  const std::shared_ptr<Shared> pool_;
  const FetchFunction fetch_;
  std::map<std::pair<Text, FetchKind>, EntryPtr> entries_;
  std::deque<EntryPtr> ahead_;   // announced, in the order announced
  std::deque<EntryPtr> urgent_;  // waited for by a take
  int running_ = 0;
};

// What a take waits for comes first, whichever scheduler asks; then what was announced,
// earlier schedulers first, while the bodies waiting leave room.
TransferPool::Shared::EntryPtr TransferPool::Shared::nextToStart() {
  for (Ahead* scheduler : schedulers_)
    if (EntryPtr entry = scheduler->next(false)) return entry;
  if (held_ >= heldLimit_) return nullptr;
  for (Ahead* scheduler : schedulers_)
    if (EntryPtr entry = scheduler->next(true)) return entry;
  return nullptr;
}

void TransferPool::Shared::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    EntryPtr entry;
    workToDo_.wait(lock, [&] { return stopping_ || (entry = nextToStart()) != nullptr; });
    if (stopping_) return;
    entry->state = State::Running;
    Ahead& owner = *entry->owner;
    owner.started();
    lock.unlock();
    std::shared_ptr<const FetchAnswer> answer = owner.fetchSafely(entry->address, entry->kind);
    lock.lock();
    entry->answer = std::move(answer);
    entry->state = State::Done;
    owner.finished(entry);
    answered_.notify_all();
  }
}

TransferPool::TransferPool(int transfers, size_t heldBytes)
    : shared_(std::make_shared<Shared>(std::clamp(transfers, 1, maxTransfers), heldBytes)) {}

TransferPool::~TransferPool() = default;

int TransferPool::transfers() const {
  return shared_->transfers();
}

std::unique_ptr<FetchScheduler> TransferPool::scheduler(FetchFunction fetch) {
  if (shared_->transfers() == 0) return std::make_unique<OneAtATime>(std::move(fetch));
  return std::make_unique<Shared::Ahead>(shared_, std::move(fetch));
}

namespace {

// A scheduler with a pool of its own, let go with it.
class OwnPool final : public FetchScheduler {
 public:
  OwnPool(std::unique_ptr<TransferPool> pool, std::unique_ptr<FetchScheduler> scheduler)
      : pool_(std::move(pool)), scheduler_(std::move(scheduler)) {}
  void expect(const Text& address, FetchKind kind) override { scheduler_->expect(address, kind); }
  void release(const Text& address, FetchKind kind) override { scheduler_->release(address, kind); }
  std::shared_ptr<const FetchAnswer> take(const Text& address, FetchKind kind) override {
    return scheduler_->take(address, kind);
  }
  int horizon() const override { return scheduler_->horizon(); }

 private:
  std::unique_ptr<TransferPool> pool_;  // outlives the scheduler: declared first
  std::unique_ptr<FetchScheduler> scheduler_;
};

}  // namespace

std::unique_ptr<FetchScheduler> makeFetchScheduler(int transfers, FetchFunction fetch,
                                                   size_t heldBytes) {
  if (std::clamp(transfers, 1, maxTransfers) > 1) {
    auto pool = std::make_unique<TransferPool>(transfers, heldBytes);
    if (pool->transfers() > 0) {
      std::unique_ptr<FetchScheduler> scheduler = pool->scheduler(fetch);
      return std::make_unique<OwnPool>(std::move(pool), std::move(scheduler));
    }
  }
  return std::make_unique<OneAtATime>(std::move(fetch));
}

}  // namespace taotu
