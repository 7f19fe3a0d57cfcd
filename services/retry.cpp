/*
 * Decides whether a fetch is asked again, and wraps a fetch function so that it retries while
 * worthRetrying holds, sleeping retryPause between tries and returning the last answer.
 */
#include "services/retry.h"

#include <algorithm>
#include <thread>

namespace taotu {

bool worthRetrying(const FetchAnswer& answer) {
  // A complete answer is judged by its status alone: only 5xx is retried.
  if (answer.complete) return answer.status >= 500 && answer.status <= 599;
  switch (answer.end) {
    case FetchEnd::NoAnswer:
    case FetchEnd::Stalled:
    case FetchEnd::Cut:
      return true;
    case FetchEnd::Whole:
    case FetchEnd::NotSent:
    case FetchEnd::TooLarge:
    case FetchEnd::NotWritten:
    case FetchEnd::Cancelled:
      break;
  }
  return false;
}

std::chrono::milliseconds retryPause(int tries) {
  // tries 1 gives 500 ms, 3 gives 2000 ms; from 5 on the clamp holds it at 8000 ms.
  const int doublings = std::clamp(tries - 1, 0, 4);
  return std::chrono::milliseconds(500 << doublings);
}

FetchFunction withRetries(FetchFunction fetch, int retries) {
  if (retries <= 0) return fetch;
  return [fetch = std::move(fetch), retries](const Text& address, FetchKind kind) {
    FetchAnswer answer = fetch(address, kind);
    // At most retries + 1 fetches; a failure on the last try is returned as it stands.
    for (int tries = 1; tries <= retries && worthRetrying(answer); ++tries) {
      std::this_thread::sleep_for(retryPause(tries));
      answer = fetch(address, kind);
    }
    return answer;
  };
}

}  // namespace taotu
