#include "engine/dispatch.h"

#include <system_error>
#include <thread>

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

namespace {

// Each test reads the box afresh, as the window's own handler always has.
bool namesOneImage(MainForm& form) {
  const auto endsWith = [&form](const Text& ending) {
    return textRight(form.readText(Control::ItemUrlBox), textLength(ending)) == ending;
  };
  return endsWith("_.webp") || endsWith(".jpg") || endsWith(".gif") || endsWith(".png");
}

}  // namespace

JobKind dispatchDownload(MainForm& form, const Platform& platform, const JobSettings& settings) {
  if (findText(form.readText(Control::ItemUrlBox), ".") == -1) {
    platform.showMessageBox("宝贝链接还未输入！");
    return JobKind::None;
  }
  // A saved page's name may end in anything after its ".htm" or ".html" (a file address's
  // query): it is an item page all the same.
  if (namesOneImage(form) && !namesSavedPage(form.readText(Control::ItemUrlBox))) {
    platform.startWorker([&form, settings] { singleImageJob(form, settings); });
    return JobKind::SingleImage;
  }
  JobSettings job = settings;
  // The original rules cannot read a file, so a saved page always takes today's.
  job.todaysPages = settings.todaysPages || form.isTicked(Control::TodaysPagesOption) ||
                    namesSavedPage(form.readText(Control::ItemUrlBox));
  job.stopped = [show = platform.showMessageBox, told = settings.stopped](JobStop stop,
                                                                          const Text& message) {
    // A page without the item's pictures is said in the log and the status label alone.
    if (show && stop != JobStop::NoItemPictures) show(message);
    if (told) told(stop, message);
  };
  platform.startWorker([&form, job] { pageJob(form, job); });
  return JobKind::Page;
}

void singleImageJob(MainForm& form, const JobSettings& settings) {
  int newFiles = 0;
  form.setCaption(Control::DownloadButton, "正在下载中……");
  form.setPosition(Control::ProgressBar, 50);
  const Text address = replaceAll(form.readText(Control::ItemUrlBox), "_.webp");
  form.appendText(Control::ImageUrlLog, loggedAddress(address));

  // The name comes from the address: it stays one element inside the save folder, and an
  // address that gives no usable name (such as a box holding only "_.webp") stores nothing.
  const Text name = safeFileName(pathElement(fileNameFromAddress(address)));
  const std::unique_ptr<StoreStep> store = makeStoreStep(settings.dryRun);
  PictureEvent event{.address = address,
                     .stage = PageStage::SinglePicture,
                     .outcome = PictureOutcome::Skipped,
                     .reason = "no file name"};
  if (settings.report.found) settings.report.found(PageStage::SinglePicture, 1);
  if (!address.empty() && !name.empty()) {
    const Text folder = form.readText(Control::SaveFolderBox);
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
        form.setText(Control::StatusLabel, concatText("新下载：", intToText(newFiles), "个文件"));
      }
    }
  }
  if (settings.report.picture) settings.report.picture(event);

  form.setPosition(Control::ProgressBar, 100);
  form.setCaption(Control::DownloadButton, "立即下载");
}

void startDetachedWorker(std::function<void()> job) {
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::system_error&) {
    // No thread could be had: the job does not run, as if the click had not happened.
  }
}

}  // namespace taotu
