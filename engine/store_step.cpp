#include "engine/store_step.h"

#include <atomic>
#include <cerrno>
#include <set>

#include "services/files.h"

namespace taotu {
namespace {

// The disk's store. A write that fails for the disk's sake is noted once (stopping), and from
// then on the job's fetches ask nothing of the network and its transfers in flight end.
class DiskStore final : public StoreStep {
 public:
  explicit DiskStore(bool stopping) : stopping_(stopping) {}

  bool exists(const Text& path) const override { return fileExists(path); }
  void makeFolder(const Text& path) override {
    if (!createDirectory(path) && errno != EEXIST) note(errno);
  }
  void removeLeftovers(const Text& folder) override { taotu::removeLeftovers(folder); }
  bool write(const Text& path, const Bytes& body) override {
    if (diskError() != DiskError::None) return false;
    if (writeFile(path, body)) return true;
    note(errno);
    return false;
  }

  PictureEvent storePicture(
      const Text& path, const std::function<std::shared_ptr<const FetchAnswer>()>& fetch) override {
    PictureEvent event;
    event.outcome = PictureOutcome::Failed;
    // Only a whole picture is kept: an empty or cut-off file under a final name would be
    // skipped by every later run. Once the disk has refused, a picture already whole is
    // still kept (a rename takes no room); one called off fails for the disk's reason.
    const std::shared_ptr<const FetchAnswer> answer = fetch();
    if (answer->end == FetchEnd::NotWritten) note(answer->diskError);
    const bool calledOff =
        answer->end == FetchEnd::Cancelled || answer->end == FetchEnd::NotWritten;
    if (calledOff && diskError() != DiskError::None) {
      event.reason = diskErrorReason(diskError());
    } else if (!isFetched(*answer)) {
      event.reason = fetchFailure(*answer);
    } else if (!storeBody(*answer, path)) {
      const int error = errno;
      note(error);
      event.reason = diskErrorReason(diskErrorOf(error));
    } else {
      event.outcome = PictureOutcome::Stored;
      event.bytes = answer->file ? answer->file->size() : answer->body.size();
    }
    return event;
  }

  FetchFunction fetches(FetchFunction fetch) const override {
    if (!stopping_) return fetch;
    // A picture's file refusing its bytes is noted on the transfer's own thread, so that the
    // job's other transfers end then and there, not when the job's turn reaches that picture.
    return [this, fetch = std::move(fetch)](const Text& address, FetchKind kind) {
      if (diskError() != DiskError::None) {
        FetchAnswer none;
        none.end = FetchEnd::Cancelled;
        return none;
      }
      const FetchCancelScope scope(&cancelled_);
      FetchAnswer answer = fetch(address, kind);
      if (answer.end == FetchEnd::NotWritten) note(answer.diskError);
      return answer;
    };
  }

  DiskError diskError() const override { return static_cast<DiskError>(error_.load()); }

 private:
  void note(int error) const { note(diskErrorOf(error)); }
  void note(DiskError error) const {
    if (!stopping_ || error == DiskError::None || error == DiskError::Other) return;
    int none = static_cast<int>(DiskError::None);
    if (error_.compare_exchange_strong(none, static_cast<int>(error))) cancelled_ = true;
  }

  const bool stopping_;
  mutable std::atomic<int> error_{static_cast<int>(DiskError::None)};
  mutable std::atomic<bool> cancelled_{false};
};

class DryRun final : public StoreStep {
 public:
  bool exists(const Text& path) const override {
    if (fileExists(path)) return true;
    if (path.find_first_of("*?") == Text::npos) return noted_.count(path) > 0;
    const size_t cut = path.rfind('\\') + 1;  // npos + 1 is 0: no folder
    for (const Text& noted : noted_)
      if (noted.compare(0, cut, path, 0, cut) == 0 && noted.find('\\', cut) == Text::npos &&
          nameMatches(path.substr(cut), noted.substr(cut)))
        return true;
    return false;
  }
  void makeFolder(const Text&) override {}
  void removeLeftovers(const Text&) override {}
  bool write(const Text& path, const Bytes&) override {
    noted_.insert(path);
    return true;
  }

  PictureEvent storePicture(const Text& path,
                            const std::function<std::shared_ptr<const FetchAnswer>()>&) override {
    noted_.insert(path);
    PictureEvent event;
    event.outcome = PictureOutcome::WouldStore;
    return event;
  }

  FetchFunction fetches(FetchFunction fetch) const override {
    return [fetch = std::move(fetch)](const Text& address, FetchKind kind) {
      return kind == FetchKind::Picture ? FetchAnswer{} : fetch(address, kind);
    };
  }

  DiskError diskError() const override { return DiskError::None; }

 private:
  std::set<Text> noted_;
};

}  // namespace

StoreStep& diskStore() {
  static DiskStore store(false);  // holds nothing: one serves every job
  return store;
}

std::unique_ptr<StoreStep> makeStoreStep(bool dryRun) {
  if (dryRun) return std::make_unique<DryRun>();
  return std::make_unique<DiskStore>(true);
}

}  // namespace taotu
