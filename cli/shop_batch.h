// taotu-cli's side of a whole shop: the items of the --items-from listings after the
// addresses given, and what it says when a host refuses and when the batch ends.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/shop/batch_ledger.h"

namespace taotu {

struct BatchItems {
  std::vector<BatchItem> items;
  std::vector<std::string> notes;   // a line for each listing read (UTF-8)
  std::vector<std::string> errors;  // a line for each listing that stopped early (UTF-8)
  int status = 0;                   // the exit status its listings make: 3 for one refused
};

// The addresses given, each as it is; then the items of each listing, in order, those whose
// key came before left out. Listings are fetched as today's item pages are: the browser's
// request, the cookies, the user's request choices, the retries.
BatchItems batchItems(const std::vector<std::string>& addresses, const CliOptions& options);

// Said once when a host refuses an item page: what is left and how to go on.
std::string hostStoppedLine(const BatchLedger::Heard& heard, const std::string& archiveFile);

// The batch's last object in --json.
std::string summaryJson(const BatchTally& tally, int status);

}  // namespace taotu
