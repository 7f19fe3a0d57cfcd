// The program's only network operation: an HTTP or HTTPS GET of one absolute address,
// HTTP/1.0 with a fixed agent text, through one process-wide agent.
#pragma once

#include "services/text.h"

namespace taotu {

// What one fetch brought back: the body as received, whether the answer arrived whole,
// and its status code (0 when no answer arrived).
struct FetchAnswer {
  Bytes body;
  bool complete = false;
  int status = 0;
};

// The body of whatever answer arrived, error pages included; empty when nothing did.
Bytes fetchUrl(const Text& address);
FetchAnswer fetchAnswer(const Text& address);
// A picture counts as fetched only when a complete answer with a 2xx status arrived.
bool isFetched(const FetchAnswer& answer);

// Opens the agent (once for the process, whichever thread comes first).
void openHttpAgent();
bool httpAgentOpened();

// When a fetch gives up: no connection within connectSeconds, no byte for stallSeconds, the
// whole transfer past totalSeconds, or a body beyond maxBodyBytes. What arrived is kept, and
// the answer does not count as complete.
struct FetchLimits {
  long connectSeconds = 30;
  long stallSeconds = 60;
  long totalSeconds = 30 * 60;
  long maxBodyBytes = 256L << 20;
};
FetchLimits fetchLimits();
void setFetchLimits(const FetchLimits& limits);

}  // namespace taotu
