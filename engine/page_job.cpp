#include "engine/page_job.h"

#include <algorithm>
#include <cmath>

#include "engine/description_stage.h"
#include "engine/item_page_stage.h"
#include "engine/original/links.h"
#include "engine/page_rules.h"
#include "engine/store_plan.h"
#include "engine/style_sheet_stage.h"
#include "services/clock.h"
#include "services/fetch_scheduler.h"
#include "services/files.h"
#include "services/http_fetch.h"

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

}  // namespace

Text itemKey(const Text& address) {
  // The "&" makes an address ending right after "id=" still have a (then empty) value; a
  // value that is missing altogether ("id=id=") reads back as the empty text.
  const Text afterId = itemAt(splitText(concatText(address, "&"), "id="), 2);
  // The key names a folder, so it must stay one path element; empty is allowed, and "." or
  // ".." are harmless with "_柯岫淘图" behind them.
  return withoutSeparators(itemAt(splitText(afterId, "&"), 1));
}

Text makeJobFolder(MainForm& form, const Text& pageKey) {
  if (!form.isTicked(Control::SmartSortingOption)) return {};
  const Text address = form.readText(Control::ItemUrlBox);
  const Text key = findText(address, "id=") > 0 ? itemKey(address)
                   : !pageKey.empty()           ? withoutSeparators(pageKey)
                                                : clockKey();
  return concatText("\\", key, "_柯岫淘图");
}

Text makeStageFolder(PageJobState& job, const Text& subFolder) {
  job.saveFolder = job.form.readText(Control::SaveFolderBox);
  Text folder = concatText(job.saveFolder, job.jobFolder);
  if (!job.jobFolder.empty()) {
    createDirectory(folder);
    folder = concatText(folder, subFolder);
    createDirectory(folder);
  }
  job.plan.writePicturesInto(folder);
  return folder;
}

Text foreseenStageFolder(const PageJobState& job, const Text& subFolder) {
  const Text folder = concatText(job.saveFolder, job.jobFolder);
  return job.jobFolder.empty() ? folder : concatText(folder, subFolder);
}

Text chosenName(bool smartSorting, const Text& sequentialName, const Text& link) {
  return smartSorting ? sequentialName : pathElement(fileNameFromAddress(link));
}

bool storeImage(PageJobState& job, Text& stageFolder, const Text& link, const Text& sequentialName,
                Text* savedName) {
  job.form.appendText(Control::ImageUrlLog, concatText(link, "\r\n"));
  stageFolder = folderWithBackslash(stageFolder);
  job.smartSorting = job.form.isTicked(Control::SmartSortingOption);
  const Text name = chosenName(job.smartSorting, sequentialName, link);
  // A link whose own name is no usable file name is logged and left.
  if (name.empty() || !saveIfAbsent(job, stageFolder, name, link)) return false;
  if (savedName) *savedName = name;
  return true;
}

bool saveIfAbsent(PageJobState& job, const Text& folder, const Text& name, const Text& link) {
  const Text path = concatText(folder, name);
  if (fileExists(path)) return false;
  // Only a whole picture is kept: an empty or cut-off file under a final name would be
  // skipped by every later run.
  const std::shared_ptr<const FetchAnswer> answer = job.plan.fetchPicture(link);
  if (!isFetched(*answer) || !storeBody(*answer, path)) return false;
  ++job.newFileCount;
  job.form.setText(Control::StatusLabel,
                   concatText("新下载：", intToText(job.newFileCount), "个文件"));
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

void pageJob(MainForm& form, const JobSettings& settings) {
  form.setCaption(Control::DownloadButton, "正在下载中……");
  form.setPosition(Control::ProgressBar, 1);
  form.setDisabled(Control::DownloadButton, true);
  form.setText(Control::StatusLabel, "");
  // Chosen once: every stage below reads the same whichever rules run.
  const std::unique_ptr<PageRules> rules =
      settings.todaysPages ? todaysRules(settings) : originalRules();
  if (rules->begin(form)) {
    PictureFolder pictureFolder;
    const std::unique_ptr<FetchScheduler> fetches = makeFetchScheduler(
        settings.parallel,
        [fetch = rules->fetchFunction(), &pictureFolder](const Text& address, FetchKind kind) {
          return fetch(address, kind, pictureFolder.get());
        });
    StorePlan plan(*fetches, &pictureFolder);
    PageJobState job{form, plan};
    job.jobFolder = makeJobFolder(form, rules->pageKey());
    job.smartSorting = !job.jobFolder.empty();

    if (form.isTicked(Control::PageImagesOption)) {
      itemPageStage(job, *rules);
      form.setPosition(Control::ProgressBar, 10);
      descriptionStage(job, *rules, 0);
      form.setPosition(Control::ProgressBar, 20);
      descriptionStage(job, *rules, 1);
      form.setPosition(Control::ProgressBar, 30);
      descriptionStage(job, *rules, 2);
    }
    form.setPosition(Control::ProgressBar, 40);
    styleSheetStage(job, *rules);
    rules->end(job);
  }

  form.setPosition(Control::ProgressBar, 100);
  form.setCaption(Control::DownloadButton, "立即下载");
  form.setDisabled(Control::DownloadButton, false);
  form.setPosition(Control::ProgressBar, 0);
}

}  // namespace taotu
