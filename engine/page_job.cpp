#include "engine/page_job.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/description_stage.h"
#include "engine/item_page_stage.h"
#include "engine/original/links.h"
#include "engine/page_rules.h"
#include "engine/refusal.h"
#include "engine/store_plan.h"
#include "engine/store_step.h"
#include "engine/style_sheet_stage.h"
#include "engine/video_stage.h"
#include "services/clock.h"
#include "services/fetch_scheduler.h"
#include "services/files.h"
#include "services/http_fetch.h"
#include "services/retry.h"

namespace taotu {

std::atomic<int> imageOrdinal{0};

namespace {

Text clockKey() {
  // Each part from its own reading of the clock.
  return concatText(intToText(yearOf(currentTime())), intToText(monthOf(currentTime())),
                    intToText(dayOf(currentTime())), intToText(hourOf(currentTime())),
                    intToText(minuteOf(currentTime())), intToText(secondOf(currentTime())));
}

// "A" … "Z", "AA" … "AZ", "BA" … for group 1, 2, … as spreadsheet columns are named.
Text columnName(int group) {
  Text name;
  for (; group > 0; group = (group - 1) / 26) name.insert(0, charFromCode(65 + (group - 1) % 26));
  return name;
}

JobTally tallyOf(const PageJobState& job, const JobSettings& settings) {
  // An empty page text is a page that was not had at all: nothing to read differently.
  const bool noItemPicture = job.itemPictureCount == 0 && !job.pageText.empty();
  return {job.newFileCount, job.existingCount, job.failedCount,
          !settings.todaysPages && noItemPicture, settings.todaysPages && noItemPicture};
}

// Every outcome of a picture or document passes here: the job's counts follow from them.
void tell(PageJobState& job, PictureEvent event) {
  if (!event.document && event.outcome == PictureOutcome::Existing) ++job.existingCount;
  if (!event.document && event.outcome == PictureOutcome::Failed) ++job.failedCount;
  event.stage = job.stage;
  job.events.picture(event);
}

// Each document the job fetches, told once when it did not arrive whole with a 2xx status or
// was refused; the item page's words are those of a page refused or not fetched.
std::function<void(const Text&, const FetchAnswer&)> documentReport(PageJobState& job) {
  return [&job, told = std::set<Text>()](const Text& address, const FetchAnswer& answer) mutable {
    const Refusal refusal = refusalOf(answer);
    // A document the job called off (the disk refused a write) failed for no reason of its own.
    if ((isFetched(answer) && refusal == Refusal::None) || answer.end == FetchEnd::Cancelled ||
        !told.insert(address).second)
      return;
    PictureEvent event{.address = address,
                       .outcome = PictureOutcome::Failed,
                       .reason = fetchFailure(answer),
                       .document = true,
                       .itemPage = address == job.choices.address};
    if (refusal != Refusal::None) event.reason = "refused";
    if (event.itemPage)
      event.reason =
          refusal != Refusal::None ? refusalMessage(refusal) : unfetchedPageMessage(address);
    tell(job, event);
  };
}

}  // namespace

const Text noItemPictureLine =
    "宝贝页面中没有找到图片：这可能是新版的宝贝页面，请勾选“新版页面”后再下载";

Text diskMessage(DiskError error, const Text& saveFolder) {
  switch (error) {
    case DiskError::Denied:
      return concatText("无法写入（没有权限）：", saveFolder);
    case DiskError::ReadOnly:
      return concatText("无法写入（磁盘只读）：", saveFolder);
    case DiskError::NoSpace:
    case DiskError::None:
    case DiskError::Other:
      break;
  }
  return concatText("磁盘空间不足：", saveFolder);
}

Text tallyStatusText(const JobTally& tally) {
  if (tally.stored > 0 || tally.noItemPictureSaid || tally.diskError != DiskError::None) return {};
  if (tally.noItemPicture) return "没有找到图片：请勾选“新版页面”后再试";
  if (tally.existing == 0 && tally.failed == 0) return "没有找到图片";
  Text said = "没有新文件：";
  if (tally.existing > 0) said += concatText(intToText(tally.existing), "个已存在");
  if (tally.existing > 0 && tally.failed > 0) said += "，";
  if (tally.failed > 0) said += concatText(intToText(tally.failed), "个失败");
  return said;
}

Text itemKey(const Text& address) {
  // The "&" makes an address ending right after "id=" still have a (then empty) value; a
  // value that is missing altogether ("id=id=") reads back as the empty text.
  const Text afterId = itemAt(splitText(concatText(address, "&"), "id="), 2);
  // The key names a folder, so it must stay one path element; empty is allowed, and "." or
  // ".." are harmless with "_柯岫淘图" behind them.
  return withoutSeparators(itemAt(splitText(afterId, "&"), 1));
}

void consult(PageJobState& job, Choice choice) {
  job.events.consult(choice, job.choices);
}

void moveBar(PageJobState& job, int position) {
  job.position = std::clamp(position, 0, 32767);
  job.events.progress(job.position);
}

Text jobKey(const Text& address, const Text& pageKey) {
  return findText(address, "id=") > 0 ? itemKey(address)
         : !pageKey.empty()           ? withoutSeparators(pageKey)
                                      : clockKey();
}

Text jobFolderOf(const Text& key) {
  return concatText("\\", key, "_柯岫淘图");
}

Text makeStageFolder(PageJobState& job, const Text& subFolder) {
  consult(job, Choice::SaveFolder);
  Text folder = concatText(job.choices.saveFolder, job.jobFolder);
  if (!job.jobFolder.empty()) {
    job.store.makeFolder(folder);
    folder = concatText(folder, subFolder);
    job.store.makeFolder(folder);
  }
  // What a run killed while writing here left goes before this one writes.
  job.store.removeLeftovers(folder);
  job.plan.writePicturesInto(folder);
  return folder;
}

Text foreseenStageFolder(const PageJobState& job, const Text& subFolder) {
  const Text folder = concatText(job.choices.saveFolder, job.jobFolder);
  return job.jobFolder.empty() ? folder : concatText(folder, subFolder);
}

Text chosenName(bool smartSorting, const Text& sequentialName, const Text& link) {
  return smartSorting ? sequentialName : safeFileName(pathElement(fileNameFromAddress(link)));
}

Text loggedAddress(const Text& address) {
  return percentEscaped(address, [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; });
}

bool storeImage(PageJobState& job, Text& stageFolder, const Text& link, const Text& sequentialName,
                Text* savedName) {
  job.events.pictureTaken(loggedAddress(link));
  stageFolder = folderWithBackslash(stageFolder);
  consult(job, Choice::SmartSorting);
  const Text name = chosenName(job.choices.smartSorting, sequentialName, link);
  // A link whose own name is no usable file name is logged and left.
  if (name.empty()) {
    tell(job, {.address = link, .outcome = PictureOutcome::Skipped, .reason = "no file name"});
    return false;
  }
  if (!saveIfAbsent(job, stageFolder, name, link)) return false;
  if (savedName) *savedName = name;
  return true;
}

bool saveIfAbsent(PageJobState& job, const Text& folder, const Text& name, const Text& link) {
  const Text path = concatText(folder, name);
  if (job.store.exists(path)) {
    tell(job, {.address = link, .file = path, .outcome = PictureOutcome::Existing});
    return false;
  }
  PictureEvent event = job.store.storePicture(path, [&] { return job.plan.fetchPicture(link); });
  event.address = link;
  event.file = path;
  tell(job, event);
  if (event.outcome == PictureOutcome::Failed) return false;
  ++job.newFileCount;
  job.events.status(concatText("新下载：", intToText(job.newFileCount), "个文件"));
  return true;
}

Text nameLetter(int n) {
  const int group = n <= 260 ? floorToInt(n / 10.0 + 0.9) : (n - 1) / 10 + 1;
  return group <= 26 ? charFromCode(64 + std::max(group, 1)) : columnName(group);
}

int nameDigit(double x) {
  const double remainder = realModulo(x, 10.0);
  return std::fabs(remainder) <= 1e-7 ? 10 : realToInt(remainder);
}

Text sequentialName(NameScheme scheme, int ordinal, int counter, const Text& kind) {
  switch (scheme) {
    case NameScheme::LetterOrdinal:
      return concatText(nameLetter(ordinal),
                        realToText(static_cast<double>(nameDigit(ordinal)) - 1.0), kind);
    case NameScheme::LetterCounter:
      return concatText(nameLetter(ordinal), intToText(nameDigit(counter)), kind);
    case NameScheme::Ordinal:
      return concatText(intToText(ordinal), kind);
    case NameScheme::Counter:
      break;
  }
  return concatText(intToText(counter), kind);
}

void itemPageJob(const JobRequest& request, JobEvents& events, const JobPlace& place) {
  const JobSettings& settings = request.settings;
  events.jobStarted(JobKind::Page);
  JobChoices choices = request.choices;
  // Chosen once: every stage below reads the same whichever rules run.
  const std::unique_ptr<PageRules> rules =
      settings.todaysPages ? todaysRules(settings, place.connections) : originalRules(settings);
  if (rules->begin(events, choices)) {
    const std::unique_ptr<StoreStep> store = makeStoreStep(settings.dryRun);
    // Pictures are written into the folder of the stage that will store them as they arrive.
    PictureFolder pictureFolder;
    const FetchFunction fetch = [fetch = rules->fetchFunction(), &pictureFolder](
                                    const Text& address, FetchKind kind) {
      return fetch(address, kind, pictureFolder.get());
    };
    const FetchFunction fetchOnce = store->fetches(withRetries(fetch, settings.retries));
    const std::unique_ptr<FetchScheduler> fetches =
        place.transfers ? place.transfers->scheduler(fetchOnce)
                        : makeFetchScheduler(settings.parallel, fetchOnce);
    StorePlan plan(*fetches, &pictureFolder);
    PageJobState job{events, plan, *store};
    job.ordinal = place.ordinal;
    job.choices = std::move(choices);
    job.position = 1;
    plan.onDocument(documentReport(job));
    consult(job, Choice::SmartSorting);
    Text key;
    if (job.choices.smartSorting) {
      consult(job, Choice::Address);
      key = jobKey(job.choices.address, rules->pageKey());
      job.jobFolder = jobFolderOf(key);
    }
    events.itemStarted(key, job.jobFolder);

    consult(job, Choice::PageImages);
    if (job.choices.pageImages) {
      itemPageStage(job, *rules);
      videoStage(job, *rules);
      moveBar(job, 10);
      job.stage = PageStage::Description;
      descriptionStage(job, *rules, 0);
      moveBar(job, 20);
      descriptionStage(job, *rules, 1);
      moveBar(job, 30);
      descriptionStage(job, *rules, 2);
    }
    moveBar(job, 40);
    job.stage = PageStage::StyleSheets;
    styleSheetStage(job, *rules);
    rules->end(job);
    JobTally tally = tallyOf(job, settings);
    tally.diskError = store->diskError();
    if (tally.diskError != DiskError::None) {
      const Text message = diskMessage(tally.diskError, job.choices.saveFolder);
      events.stopped(JobStop::Disk, message);
      events.status(message);
    }
    events.itemEnded(tally);
  }
  events.jobEnded(JobKind::Page);
}

}  // namespace taotu
