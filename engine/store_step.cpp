#include "engine/store_step.h"

#include <set>

#include "services/files.h"

namespace taotu {
namespace {

class DiskStore final : public StoreStep {
 public:
  bool exists(const Text& path) const override { return fileExists(path); }
  void makeFolder(const Text& path) override { createDirectory(path); }
  void removeLeftovers(const Text& folder) override { taotu::removeLeftovers(folder); }
  bool write(const Text& path, const Bytes& body) override { return writeFile(path, body); }

  PictureEvent storePicture(
      const Text& path, const std::function<std::shared_ptr<const FetchAnswer>()>& fetch) override {
    PictureEvent event;
    // Only a whole picture is kept: an empty or cut-off file under a final name would be
    // skipped by every later run.
    const std::shared_ptr<const FetchAnswer> answer = fetch();
    if (!isFetched(*answer)) {
      event.outcome = PictureOutcome::Failed;
      event.reason = fetchFailure(*answer);
    } else if (!storeBody(*answer, path)) {
      event.outcome = PictureOutcome::Failed;
      event.reason = "cannot write";
    } else {
      event.bytes = answer->file ? answer->file->size() : answer->body.size();
    }
    return event;
  }

  FetchFunction fetches(FetchFunction fetch) const override { return fetch; }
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

 private:
  std::set<Text> noted_;
};

}  // namespace

StoreStep& diskStore() {
  static DiskStore store;  // holds nothing: one serves every job
  return store;
}

std::unique_ptr<StoreStep> makeStoreStep(bool dryRun) {
  if (dryRun) return std::make_unique<DryRun>();
  return std::make_unique<DiskStore>();
}

}  // namespace taotu
