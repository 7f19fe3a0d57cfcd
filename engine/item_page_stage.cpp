#include "engine/item_page_stage.h"

#include "engine/links.h"
#include "services/http_fetch.h"

namespace taotu {

void itemPageStage(PageJobState& job) {
  const Text page = bytesToText(fetchUrl(job.form.readText(Control::ItemUrlBox)));
  // An address in brackets without quotes (a style attribute) then ends where linkPattern stops.
  job.pageText = replaceAll(page, ")", "\"");
  const TextList links = harvestLinks(job.pageText, linkPattern);

  Text folder = makeStageFolder(job, "\\主图及属性图");
  job.stageCounter = 1;
  for (const Text& found : links) {
    const Text link = stripThumbSuffixes(stripQuotes(found), itemPageSuffixes);
    if (findText(link, ".jpg") < 1) continue;
    if (storeImage(job, folder, link, concatText(intToText(job.stageCounter), ".jpg")))
      ++job.stageCounter;
  }
}

}  // namespace taotu
