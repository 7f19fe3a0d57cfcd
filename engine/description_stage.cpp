#include "engine/description_stage.h"

#include "engine/links.h"
#include "services/files.h"

namespace taotu {
namespace {

struct SourceMarks {
  Text marker;   // looked for in the page
  Text splitAt;  // what the address follows
  bool digitFollowsWrittenFiles;
};

SourceMarks marksOf(DescriptionSource source) {
  switch (source) {
    case DescriptionSource::DynamicScript:
      return {"g_config.dynamicScript(\"", "g_config.dynamicScript(\"", false};
    case DescriptionSource::DescUrl:
      return {"descUrl", "descUrl\":\"", false};
    case DescriptionSource::TfsUrl:
      break;
  }
  return {"data-tfs-url=", "data-tfs-url=\"", true};
}

// The address runs from the first split text up to the next double quote. False when there
// is no such piece (the marker stands last, or is followed directly by itself).
bool cutDescriptionAddress(const Text& pageText, const Text& splitAt, Text& address) {
  const TextList pieces = splitText(pageText, splitAt);
  if (itemCount(pieces) < 2) return false;
  const TextList upToQuote = splitText(itemAt(pieces, 2), "\"");
  if (itemCount(upToQuote) < 1) return false;
  address = itemAt(upToQuote, 1);
  return true;
}

}  // namespace

Text cleanDescription(MainForm& form, const Text& document) {
  form.setText(Control::DescriptionBox, document);
  form.setText(Control::DescriptionBox,
               replaceAll(form.readText(Control::DescriptionBox), "var desc='"));
  form.setText(Control::DescriptionBox, replaceAll(form.readText(Control::DescriptionBox), "';"));
  form.setText(Control::DescriptionBox,
               replaceAll(form.readText(Control::DescriptionBox), "</p>\\", "</p>"));
  return form.readText(Control::DescriptionBox);
}

bool descriptionAddress(const Text& pageText, DescriptionSource source, Text& address) {
  const SourceMarks marks = marksOf(source);
  return findText(pageText, marks.marker) >= 1 &&
         cutDescriptionAddress(pageText, marks.splitAt, address);
}

StoreList descriptionList(DescriptionSource source, const Text& document, const Text& folder) {
  StoreList list{folderWithBackslash(folder),
                 marksOf(source).digitFollowsWrittenFiles ? NameScheme::LetterCounter
                                                          : NameScheme::LetterOrdinal,
                 {},
                 &imageOrdinal};
  for (const Text& found : harvestLinks(document, linkPattern)) {
    const Text link = stripQuotes(found);
    if (isImageLink(link)) list.candidates.push_back({link, imageKind(link)});
  }
  return list;
}

void descriptionSource(PageJobState& job, DescriptionSource source) {
  Text address;
  if (!descriptionAddress(job.pageText, source, address)) return;

  const Text document = bytesToText(job.plan.fetchDocument(address));
  Text page = cleanDescription(job.form, document);
  job.stageCounter = 1;

  const Text folder = makeStageFolder(job, "\\宝贝描述");
  const Text localPage = concatText(folder, "\\详情.html");
  // A copy from an earlier run already points at the files that run wrote.
  if (!job.jobFolder.empty() && fileExists(localPage)) page = bytesToText(readFile(localPage));

  imageOrdinal = 0;
  job.plan.storeAll(job, descriptionList(source, document, folder),
                    [&](const Candidate& picture, const Text& savedName) {
                      if (!job.jobFolder.empty()) page = replaceAll(page, picture.link, savedName);
                    });

  if (job.jobFolder.empty()) return;
  writeFile(localPage, textToBytes(page));
  job.form.setText(Control::DescriptionBox, page);
}

}  // namespace taotu
