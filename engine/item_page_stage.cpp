#include "engine/item_page_stage.h"

#include "engine/links.h"

namespace taotu {

StoreList itemList(const Text& pageText, const Text& folder) {
  StoreList list{folderWithBackslash(folder), NameScheme::Counter, {}, nullptr};
  for (const Text& found : harvestLinks(pageText, linkPattern)) {
    const Text link = stripThumbSuffixes(stripQuotes(found), itemPageSuffixes);
    if (findText(link, ".jpg") < 1) continue;
    list.candidates.push_back({link, ".jpg"});
  }
  return list;
}

void itemPageStage(PageJobState& job) {
  const Text address = job.form.readText(Control::ItemUrlBox);
  const Text page = bytesToText(job.plan.fetchDocument(address));
  // An address in brackets without quotes (a style attribute) then ends where linkPattern stops.
  job.pageText = replaceAll(page, ")", "\"");

  const StoreList list = itemList(job.pageText, makeStageFolder(job, "\\主图及属性图"));
  job.stageCounter = 1;
  foreseeAfterItemPage(job, address, list);
  job.plan.storeAll(job, list);
}

}  // namespace taotu
