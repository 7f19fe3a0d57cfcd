// Where a job's files go, chosen once when the job starts: onto the disk, or for a dry run
// nowhere, with every name it would have written remembered so that later names are chosen
// as they would have been.
#pragma once

#include <functional>
#include <memory>

#include "engine/job_settings.h"
#include "services/fetch_scheduler.h"

namespace taotu {

class StoreStep {
 public:
  virtual ~StoreStep() = default;
  // Whether the name is taken (fileExists, wildcards included).
  virtual bool exists(const Text& path) const = 0;
  virtual void makeFolder(const Text& path) = 0;
  // The temporary files a killed run left in a folder the job writes to (removeLeftovers).
  virtual void removeLeftovers(const Text& folder) = 0;
  // A page the job composes (详情.html).
  virtual bool write(const Text& path, const Bytes& body) = 0;
  // A picture whose name is free: fetched and written whole, or only noted. Gives the
  // outcome, its reason and the bytes written; the caller names address, file and stage.
  virtual PictureEvent storePicture(
      const Text& path, const std::function<std::shared_ptr<const FetchAnswer>()>& fetch) = 0;
  // The job's fetches as this step needs them: a dry run fetches no picture; on the disk, once
  // a write has failed for the disk's sake, nothing more is fetched and the transfers in
  // flight are called off.
  virtual FetchFunction fetches(FetchFunction fetch) const = 0;
  // The first write that failed for the disk's sake (full, not allowed, read-only), after
  // which no write of the job would fare better; None while there is none.
  virtual DiskError diskError() const = 0;
};

std::unique_ptr<StoreStep> makeStoreStep(bool dryRun);
// The disk's, shared: it holds nothing, and a disk error ends no job through it.
StoreStep& diskStore();

}  // namespace taotu
