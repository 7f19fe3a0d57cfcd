// Fetches ahead on several connections at once: a job says which addresses it will ask for
// (expect), collects each answer when its turn comes (take) and lets go of what it no longer
// needs (release). Answers are kept by address and kind (a document or a picture, which are
// asked for differently), so one transfer serves every ask of it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "services/http_fetch.h"

namespace taotu {

using FetchFunction = std::function<FetchAnswer(const Text& address, FetchKind kind)>;

class FetchScheduler {
 public:
  virtual ~FetchScheduler() = default;

  // One more ask of the address is coming: fetch it ahead when there is room.
  virtual void expect(const Text& address, FetchKind kind) = 0;
  // One ask that expect announced will not come (or has been served). When none is left, a
  // transfer that has not started is dropped and a finished body is let go.
  virtual void release(const Text& address, FetchKind kind) = 0;
  // The answer for the address, waiting for it if need be. An address nobody expected is
  // fetched now, before anything fetched ahead.
  virtual std::shared_ptr<const FetchAnswer> take(const Text& address, FetchKind kind) = 0;
  // How many of its next links a job should announce; 0 when nothing is fetched ahead.
  virtual int horizon() const = 0;
};

// The most transfers one scheduler runs at once.
constexpr int maxTransfers = 32;

// Transfers at once for any number of schedulers (each a job's), so that jobs run side by side
// share them: what a take waits for goes first, whichever job asks; then what was announced,
// the earlier schedulers' first, while the finished bodies waiting to be taken, all together,
// hold less than `heldBytes`. Every scheduler is let go before the pool.
class TransferPool {
 public:
  explicit TransferPool(int transfers, size_t heldBytes = size_t{16} << 20);
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  // The threads it could start (at most maxTransfers).
  int transfers() const;
  // A scheduler whose transfers run on the pool's threads with `fetch`; its destructor drops
  // what has not started and waits for its transfers under way.
  std::unique_ptr<FetchScheduler> scheduler(FetchFunction fetch);

  class Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// With one transfer: every take fetches there and then, in the caller's order, and nothing is
// fetched ahead. With more: up to `transfers` at once on threads of the scheduler's own, and
// no further transfer starts ahead of need while the finished bodies waiting to be taken hold
// `heldBytes` or more. The destructor drops what has not started and waits for the rest.
std::unique_ptr<FetchScheduler> makeFetchScheduler(int transfers, FetchFunction fetch,
                                                   size_t heldBytes = size_t{16} << 20);

}  // namespace taotu
