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

class Ahead final : public FetchScheduler {
 public:
  Ahead(int transfers, FetchFunction fetch, size_t heldBytes)
      : fetch_(std::move(fetch)), heldLimit_(heldBytes) {
    for (int i = 0; i < transfers; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads: fewer transfers at once
      }
    }
  }

  ~Ahead() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      ahead_.clear();
      urgent_.clear();
    }
    workToDo_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  bool working() const { return !workers_.empty(); }

  void expect(const Text& address, FetchKind kind) override {
    std::lock_guard lock(mutex_);
    EntryPtr& entry = entries_[{address, kind}];
    if (!entry) {
      entry = std::make_shared<Entry>(address, kind);
      ahead_.push_back(entry);
      workToDo_.notify_one();
    } else if (entry->state == State::Done && entry->asks == 0) {
      hold(*entry);
    }
    ++entry->asks;
  }

  void release(const Text& address, FetchKind kind) override {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find({address, kind});
    if (found == entries_.end() || found->second->asks == 0) return;
    const EntryPtr entry = found->second;
    // A transfer under way finishes first and is let go then: an ask may yet come back for it.
    if (--entry->asks > 0 || entry->waiters > 0 || entry->state == State::Running) return;
    forget(entry);
  }

  std::shared_ptr<const FetchAnswer> take(const Text& address, FetchKind kind) override {
    std::unique_lock lock(mutex_);
    EntryPtr& slot = entries_[{address, kind}];
    if (!slot) slot = std::make_shared<Entry>(address, kind);
    const EntryPtr entry = slot;
    if (entry->state == State::Queued && !entry->urgent) {
      entry->urgent = true;
      urgent_.push_back(entry);
      workToDo_.notify_one();
    }
    ++entry->waiters;
    answered_.wait(lock, [&] { return entry->state == State::Done; });
    --entry->waiters;
    if (entry->asks == 0 && entry->waiters == 0) forget(entry);
    return entry->answer;
  }

  int horizon() const override { return 8 * static_cast<int>(workers_.size()); }

 private:
  enum class State { Queued, Running, Done, Dropped };
  struct Entry {
    Entry(const Text& a, FetchKind k) : address(a), kind(k) {}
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

  // The next transfer to start, with mutex_ held: what a take waits for first, then what was
  // announced, in its order, while the bodies waiting leave room.
  EntryPtr nextToStart() {
    while (!urgent_.empty()) {
      EntryPtr entry = std::move(urgent_.front());
      urgent_.pop_front();
      if (entry->state == State::Queued) return entry;
    }
    while (!ahead_.empty() && held_ < heldLimit_) {
      EntryPtr entry = std::move(ahead_.front());
      ahead_.pop_front();
      if (entry->state == State::Queued) return entry;
    }
    return nullptr;
  }

  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      EntryPtr entry;
      workToDo_.wait(lock, [&] { return stopping_ || (entry = nextToStart()) != nullptr; });
      if (stopping_) return;
      entry->state = State::Running;
      lock.unlock();
      std::shared_ptr<const FetchAnswer> answer = fetchSafely(entry->address, entry->kind);
      lock.lock();
      entry->answer = std::move(answer);
      entry->state = State::Done;
      if (entry->asks > 0) {
        hold(*entry);
      } else if (entry->waiters == 0) {
        forget(entry);
      }
      answered_.notify_all();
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

  void hold(Entry& entry) {
    entry.held = entry.answer ? entry.answer->body.size() : 0;
    held_ += entry.held;
  }

  // Lets go of an entry nobody asks for any more, with mutex_ held: a transfer not started is
  // dropped, a finished body no longer counts.
  void forget(const EntryPtr& entry) {
    if (entry->held > 0) {
      held_ -= entry->held;
      entry->held = 0;
      workToDo_.notify_all();
    }
    if (entry->state == State::Queued) entry->state = State::Dropped;
    const auto found = entries_.find({entry->address, entry->kind});
    if (found != entries_.end() && found->second == entry) entries_.erase(found);
  }

  const FetchFunction fetch_;
  const size_t heldLimit_;
  std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable answered_;
  std::map<std::pair<Text, FetchKind>, EntryPtr> entries_;
  std::deque<EntryPtr> ahead_;   // announced, in the order announced
  std::deque<EntryPtr> urgent_;  // waited for by a take
  size_t held_ = 0;              // bytes of finished bodies still announced
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<FetchScheduler> makeFetchScheduler(int transfers, FetchFunction fetch,
                                                   size_t heldBytes) {
  transfers = std::clamp(transfers, 1, maxTransfers);
  if (transfers > 1) {
    auto ahead = std::make_unique<Ahead>(transfers, fetch, heldBytes);
    if (ahead->working()) return ahead;
  }
  return std::make_unique<OneAtATime>(std::move(fetch));
}

}  // namespace taotu
