// A batch: many requests run side by side on one pool of transfers, each item told to the
// faces whole and in the batch's order, with the results of one item after another.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/job_events.h"
#include "engine/job_request.h"

namespace taotu {

class BatchEvents {
 public:
  virtual ~BatchEvents() = default;

  // Asked on the batch's thread, in the batch's order, before item `index` starts and once
  // every earlier item has had its page (or has been told whole): false skips the item, whose
  // page is then never asked for. A face stops a host's items here, or those an archive holds.
  virtual bool mayStart(size_t /*index*/) { return true; }
  // The events item `index` is told to, asked on the batch's thread when it starts. Its
  // consult calls come at once, on the item's thread; everything else in its turn.
  virtual JobEvents& itemEvents(size_t index) = 0;
  // Told one item after another in the batch's order, never two at once: an item that ran
  // between itemBegins and itemEnds (with the job it ran), one that was skipped as itemSkipped.
  virtual void itemBegins(size_t /*index*/) {}
  virtual void itemEnds(size_t /*index*/, JobKind) {}
  virtual void itemSkipped(size_t /*index*/) {}
};

// The most items running at once with `transfers` transfers (each holds its page and the
// bodies it waits for), and the most started and not yet told whole (each holds only what it
// has to tell): what bounds the memory a batch holds, whatever its length.
int batchRunningItems(int transfers);
int batchOpenItems(int transfers);

// Runs the requests with `transfers` transfers at once across all of them (each request's own
// parallel is then not used): with one, item after item exactly as each alone; with more,
// up to batchRunningItems items side by side. Items that would write into the same folder (the
// same item's, or the save folder itself without smart sorting) still run one after another.
// Returns when every item has been told.
void runBatch(const std::vector<JobRequest>& requests, int transfers, BatchEvents& events);

}  // namespace taotu
