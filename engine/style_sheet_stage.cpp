#include "engine/style_sheet_stage.h"

namespace taotu {

void styleSheetStage(PageJobState& job, PageRules& rules) {
  const std::vector<PageLink> links = rules.pageLinks(job);
  bool foreseen = false;
  for (size_t at = 0; at < links.size(); ++at) {
    const PageLink& link = links[at];
    // Made for every link, so the save folder is taken afresh each time.
    const Text folder = makeStageFolder(job, "\\其他图片");
    if (!link.styleSheet) continue;
    // Without an item-page stage before it, the sheets are first foreseen here.
    if (!foreseen)
      job.plan.foresee(job, [&](auto& ahead) { rules.foreseeSheets(ahead, links, folder); });
    foreseen = true;

    // The index among the links, not a count of style sheets.
    const int index = static_cast<int>(at) + 1;
    moveBar(job, job.position + index);
    job.events.styleSheet(loggedAddress(link.address));
    const StoreList list = rules.sheetList(job, link.address, folder);
    job.stageCounter = 1;
    job.plan.storeAll(job, list, [&](const Candidate& picture, const Text& name, bool written) {
      rules.stored(job, PageStage::StyleSheets, list, picture, name, written);
    });
  }
}

}  // namespace taotu
