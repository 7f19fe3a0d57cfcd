#include "engine/style_sheet_stage.h"

#include "engine/links.h"

namespace taotu {
namespace {

Text cleanPageLink(const Text& found) {
  return stripThumbSuffixes(stripQuotes(found), pageLinkSuffixes);
}

bool namesStyleSheet(const Text& link) {
  return findText(link, ".css") >= 1;
}

}  // namespace

StoreList sheetList(const Text& sheet, const Text& folder) {
  StoreList list{folderWithBackslash(folder), NameScheme::Counter, {}, nullptr};
  for (const Text& found : harvestLinks(sheet, sheetImagePattern)) {
    // Tested and kinded as found; stored without the ")" that ends every match.
    if (isImageLink(found)) list.candidates.push_back({stripQuotes(found), imageKind(found)});
  }
  return list;
}

void foreseeSheets(StorePlan::Foresight& ahead, const Text& page, const Text& folder) {
  TextList sheets;
  for (const Text& found : harvestLinks(page, linkPattern)) {
    const Text link = cleanPageLink(found);
    if (namesStyleSheet(link)) sheets.push_back(link);
  }
  for (const Text& sheet : sheets) ahead.announce(sheet);
  for (const Text& sheet : sheets) ahead.add(sheetList(bytesToText(ahead.peek(sheet)), folder));
}

void styleSheetStage(PageJobState& job) {
  const Text page = bytesToText(job.plan.fetchDocument(job.form.readText(Control::ItemUrlBox)));
  const TextList pageLinks = harvestLinks(page, linkPattern);

  bool foreseen = false;
  for (int i = 1; i <= itemCount(pageLinks); ++i) {
    const Text link = cleanPageLink(itemAt(pageLinks, i));
    // Made for every page link, so the save-folder box is read afresh each time.
    const Text folder = makeStageFolder(job, "\\其他图片");
    if (!namesStyleSheet(link)) continue;
    // Without an item-page stage before it, the sheets are first foreseen here.
    if (!foreseen) job.plan.foresee(job, [&](auto& ahead) { foreseeSheets(ahead, page, folder); });
    foreseen = true;

    // The index among all page links, not a count of style sheets.
    job.form.setPosition(Control::ProgressBar, job.form.readPosition(Control::ProgressBar) + i);
    job.form.appendText(Control::StyleSheetBox, concatText(link, "\r\n\r\n"));
    const Text sheet = bytesToText(job.plan.fetchDocument(link));
    job.stageCounter = 1;
    job.plan.storeAll(job, sheetList(sheet, folder));
  }
}

}  // namespace taotu
