#include "engine/dispatch.h"

#include "engine/original/links.h"
#include "engine/page_job.h"
#include "engine/saved_page.h"
#include "engine/store_step.h"
#include "services/files.h"
#include "services/http_fetch.h"
#include "services/retry.h"

namespace taotu {

const Text itemUrlPlaceholder = "请粘贴淘宝、天猫、阿里巴巴宝贝详情页的网址";

Text addressAfterFocusOut(const Text& typed) {
  if (typed.empty()) return itemUrlPlaceholder;
  if (typed == itemUrlPlaceholder || typed.starts_with("https://") || namesSavedPage(typed))
    return typed;
  return concatText("http://", replaceAll(typed, "http://"));
}

const Text noAddressMessage = "宝贝链接还未输入！";

JobKind jobKindOf(const Text& address) {
  if (findText(address, ".") == -1) return JobKind::None;
  const auto endsWith = [&address](const Text& ending) {
    return textRight(address, textLength(ending)) == ending;
  };
  // A saved page's name may end in anything after its ".htm" or ".html" (a file address's
  // query): it is an item page all the same.
  const bool onePicture =
      endsWith("_.webp") || endsWith(".jpg") || endsWith(".gif") || endsWith(".png");
  return onePicture && !namesSavedPage(address) ? JobKind::SingleImage : JobKind::Page;
}

JobKind runJob(const JobRequest& request, JobEvents& events, const JobPlace& place) {
  const JobKind kind = jobKindOf(request.choices.address);
  if (kind == JobKind::SingleImage) singlePictureJob(request, events);
  if (kind != JobKind::Page) return kind;
  JobRequest page = request;
  // The original rules cannot read a file, so a saved page always takes today's.
  page.settings.todaysPages =
      request.settings.todaysPages || namesSavedPage(request.choices.address);
  itemPageJob(page, events, place);
  return kind;
}

void singlePictureJob(const JobRequest& request, JobEvents& events) {
  const JobSettings& settings = request.settings;
  int newFiles = 0;
  JobChoices choices = request.choices;
  events.jobStarted(JobKind::SingleImage);
  events.consult(Choice::Address, choices);
  const Text address = replaceAll(choices.address, "_.webp");
  events.pictureTaken(loggedAddress(address));

  // The name comes from the address: it stays one element inside the save folder, and an
  // address that gives no usable name (such as one holding only "_.webp") stores nothing.
  const Text name = safeFileName(pathElement(fileNameFromAddress(address)));
  const std::unique_ptr<StoreStep> store = makeStoreStep(settings.dryRun);
  PictureEvent event{.address = address,
                     .stage = PageStage::SinglePicture,
                     .outcome = PictureOutcome::Skipped,
                     .reason = "no file name"};
  events.found(PageStage::SinglePicture, 1);
  if (!address.empty() && !name.empty()) {
    events.consult(Choice::SaveFolder, choices);
    const Text folder = choices.saveFolder;
    event.file = concatText(folderWithBackslash(folder), name);
    store->removeLeftovers(folder);
    if (store->exists(event.file)) {
      event.outcome = PictureOutcome::Existing;
      event.reason.clear();
    } else {
      // Fetch first: a picture that did not arrive whole is neither written nor counted, so
      // the next run tries it again. As in the page job, only a written file counts.
      const FetchFunction fetch = withRetries(
          [options = RequestOptions(settings.request)](const Text& picture, FetchKind) {
            return fetchAnswer(picture, options, FetchKind::Document);
          },
          settings.retries);
      PictureEvent stored = store->storePicture(
          event.file, [&] { return std::make_shared<const FetchAnswer>(fetch(address, {})); });
      event.outcome = stored.outcome;
      event.reason = stored.reason;
      event.bytes = stored.bytes;
      if (event.outcome != PictureOutcome::Failed) {
        ++newFiles;
        events.status(concatText("新下载：", intToText(newFiles), "个文件"));
      }
    }
  }
  events.picture(event);
  events.jobEnded(JobKind::SingleImage);
}

}  // namespace taotu
