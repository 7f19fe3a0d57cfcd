/*
 * The rules read the item page into job.pageText and list its pictures for the stage folder; the
 * plan then stores them, passing each outcome to the rules.
 */
#include "engine/item_page_stage.h"

namespace taotu {

void itemPageStage(PageJobState& job, PageRules& rules) {
  // This is set first because the original rules' itemList and foresight read job.pageText.
  job.pageText = rules.pageText(job);
  const StoreList list = rules.itemList(job, makeStageFolder(job, "\\主图及属性图"));
  job.itemPictureCount = static_cast<int>(list.candidates.size());
  job.stageCounter = 1;
  rules.foreseeAfterItemPage(job, list);
  job.plan.storeAll(job, list, [&](const Candidate& picture, const Text& name, bool written) {
    rules.stored(job, PageStage::Item, list, picture, name, written);
  });
}

}  // namespace taotu
