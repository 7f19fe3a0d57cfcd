// Fetches again, after a growing pause, what failed on the way rather than by the server's
// choice: no answer, a stall, a cut-off answer or a 5xx status. A 4xx is the server's answer
// and is never asked again.
#pragma once

#include <chrono>
#include <functional>

#include "services/fetch_scheduler.h"

namespace taotu {

// Whether a failed fetch is worth another try.
bool worthRetrying(const FetchAnswer& answer);

// The pause before try n + 1 (n from 1): half a second, doubling, at most eight seconds.
std::chrono::milliseconds retryPause(int tries);

// The fetch with up to `retries` further tries; the fetch itself when retries is 0.
FetchFunction withRetries(FetchFunction fetch, int retries);

}  // namespace taotu
