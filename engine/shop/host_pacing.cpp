/*
 * Keeps, per host, the earliest moment its next item page may be asked for, and turns each request
 * into a wait through the clock.
 */
#include "engine/shop/host_pacing.h"

#include <algorithm>

#include "engine/shop/item_key.h"

namespace taotu {

HostPacing::HostPacing(PacingChoice choice, WaitClock clock, std::function<double()> uniform)
    : choice_(choice), clock_(std::move(clock)), uniform_(std::move(uniform)) {
  if (!uniform_)
    uniform_ = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(generator_); };
}

double HostPacing::reserve(const Text& itemAddress) {
  if (choice_.waitSeconds <= 0) return 0;
  const std::string host = hostOfAddress(itemAddress);
  if (host.empty()) return 0;
  std::lock_guard lock(mutex_);
  const double now = clock_.now();
  const auto next = nextAllowed_.find(host);
  const double start = next == nextAllowed_.end() ? now : std::max(now, next->second);
  // With waitSeconds 2 and no entry, a call at now 10 waits 0 and sets 12; a call at 10.5 waits
  // 1.5 and sets 14. With random the gap runs from 1 to 3.
  const double gap = choice_.waitSeconds * (choice_.random ? 0.5 + uniform_() : 1.0);
  nextAllowed_[host] = start + gap;
  return start - now;
}

void HostPacing::pace(const Text& itemAddress) {
  const double seconds = reserve(itemAddress);
  if (seconds > 0) clock_.sleep(seconds);
}

}  // namespace taotu
