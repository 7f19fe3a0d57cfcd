#include "engine/style_sheet_stage.h"

#include "engine/links.h"
#include "services/http_fetch.h"

namespace taotu {

void styleSheetStage(PageJobState& job) {
  const Text page = bytesToText(fetchUrl(job.form.readText(Control::ItemUrlBox)));
  const TextList pageLinks = harvestLinks(page, linkPattern);

  for (int i = 1; i <= itemCount(pageLinks); ++i) {
    const Text link = stripThumbSuffixes(stripQuotes(itemAt(pageLinks, i)), pageLinkSuffixes);
    // Made for every page link, so the save-folder box is read afresh each time.
    Text folder = makeStageFolder(job, "\\其他图片");
    if (findText(link, ".css") < 1) continue;

    // The index among all page links, not a count of style sheets.
    job.form.setPosition(Control::ProgressBar, job.form.readPosition(Control::ProgressBar) + i);
    job.form.appendText(Control::StyleSheetBox, concatText(link, "\r\n\r\n"));
    const Text sheet = bytesToText(fetchUrl(link));
    const TextList sheetLinks = harvestLinks(sheet, sheetImagePattern);

    job.stageCounter = 1;
    for (const Text& found : sheetLinks) {
      if (!isImageLink(found)) continue;
      const Text kind = imageKind(found);
      if (storeImage(job, folder, stripQuotes(found),
                     concatText(intToText(job.stageCounter), kind)))
        ++job.stageCounter;
    }
  }
}

}  // namespace taotu
