// The rules the program has always had: two patterns over the fetched text, the three ways a
// page names its description, and the page fetched again for its style sheets.
#include "engine/original/links.h"
#include "engine/page_rules.h"
#include "engine/safe_page.h"
#include "engine/store_step.h"
#include "services/files.h"

namespace taotu {
namespace {

enum class DescriptionSource { DynamicScript, DescUrl, TfsUrl };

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

// Strips the document's script wrapping step by step, telling each step as the description's
// working text.
Text cleanDescription(JobEvents& events, const Text& document) {
  Text text = document;
  events.descriptionWorking(text);
  text = replaceAll(text, "var desc='");
  events.descriptionWorking(text);
  text = replaceAll(text, "';");
  events.descriptionWorking(text);
  text = replaceAll(text, "</p>\\", "</p>");
  events.descriptionWorking(text);
  return text;
}

// The address of the description document the source's marker names in the page; false when
// the marker is missing or no address can be cut out after it.
bool descriptionAddress(const Text& pageText, DescriptionSource source, Text& address) {
  const SourceMarks marks = marksOf(source);
  return findText(pageText, marks.marker) >= 1 &&
         cutDescriptionAddress(pageText, marks.splitAt, address);
}

// The pictures a description document links to, as the source stores them.
StoreList descriptionList(DescriptionSource source, const Text& document, const Text& folder,
                          std::atomic<int>* ordinal) {
  StoreList list{folderWithBackslash(folder),
                 marksOf(source).digitFollowsWrittenFiles ? NameScheme::LetterCounter
                                                          : NameScheme::LetterOrdinal,
                 {},
                 ordinal};
  for (const Text& found : harvestLinks(document, linkPattern)) {
    const Text link = stripQuotes(found);
    if (isImageLink(link)) list.candidates.push_back({link, imageKind(link)});
  }
  return list;
}

// The pictures the item page (as kept in pageText) links to: every ".jpg" as 1.jpg, 2.jpg …
StoreList itemPageList(const Text& pageText, const Text& folder) {
  StoreList list{folderWithBackslash(folder), NameScheme::Counter, {}, nullptr};
  for (const Text& found : harvestLinks(pageText, linkPattern)) {
    const Text link = stripThumbSuffixes(stripQuotes(found), itemPageSuffixes);
    if (findText(link, ".jpg") < 1) continue;
    list.candidates.push_back({link, ".jpg"});
  }
  return list;
}

Text cleanPageLink(const Text& found) {
  return stripThumbSuffixes(stripQuotes(found), pageLinkSuffixes);
}

bool namesStyleSheet(const Text& link) {
  return findText(link, ".css") >= 1;
}

// The pictures a style sheet addresses absolutely, numbered from 1 for each sheet.
StoreList sheetPictureList(const Text& sheet, const Text& folder) {
  StoreList list{folderWithBackslash(folder), NameScheme::Counter, {}, nullptr};
  for (const Text& found : harvestLinks(sheet, sheetImagePattern)) {
    // Tested and kinded as found; stored without the ")" that ends every match.
    if (isImageLink(found)) list.candidates.push_back({stripQuotes(found), imageKind(found)});
  }
  return list;
}

// Every link of the page, cleaned, marked where it names a style sheet.
std::vector<PageLink> linksOf(const Text& page) {
  std::vector<PageLink> links;
  for (const Text& found : harvestLinks(page, linkPattern)) {
    const Text link = cleanPageLink(found);
    links.push_back({link, namesStyleSheet(link)});
  }
  return links;
}

void foreseeSheetsOf(StorePlan::Foresight& ahead, const std::vector<PageLink>& links,
                     const Text& folder) {
  for (const PageLink& link : links)
    if (link.styleSheet) ahead.announce(link.address);
  for (const PageLink& link : links)
    if (link.styleSheet)
      ahead.add(sheetPictureList(bytesToText(ahead.peek(link.address)->body), folder));
}

// One description source: the document fetched and cleaned; with
// a job folder, the local copy of an earlier run taken instead, localised as pictures are
// written, and written back as "详情.html".
class SourceDescription final : public DescriptionWork {
 public:
  SourceDescription(DescriptionSource source, Text document, Text page)
      : source_(source), document_(std::move(document)), page_(std::move(page)) {}

  StoreList pictures(PageJobState& job, const Text& folder) override {
    const Text localPage = concatText(folder, "\\详情.html");
    // A copy from an earlier run already points at the files that run wrote.
    if (!job.jobFolder.empty() && fileExists(localPage)) page_ = bytesToText(readFile(localPage));
    *job.ordinal = 0;
    return descriptionList(source_, document_, folder, job.ordinal);
  }

  void stored(PageJobState& job, const Candidate& picture, const Text& name,
              bool written) override {
    if (written && !job.jobFolder.empty()) page_ = replaceAll(page_, picture.link, name);
  }

  void finish(PageJobState& job, const Text& folder) override {
    if (job.jobFolder.empty()) return;
    // Made safe as the last step: a seller opens it from a stranger's item.
    page_ = safeDescriptionPage(page_);
    job.store.write(concatText(folder, "\\详情.html"), textToBytes(page_));
    job.events.description(page_);
  }

 private:
  DescriptionSource source_;
  Text document_;
  Text page_;
};

// The job's own request: today's, asking the server to keep the connection, so that each
// transfer slot of the job fetches over one connection for as long as the server keeps it.
RequestShape keptShape(RequestShape shape) {
  shape.keepConnection = true;
  return shape;
}

class OriginalRules final : public PageRules {
 public:
  explicit OriginalRules(const JobSettings& settings) : options_(keptShape(settings.request)) {}

  bool begin(JobEvents&, JobChoices&) override { return true; }

  // Today's request, asking to keep the connection for the job's next fetch, with only the
  // user's own choices besides.
  JobFetch fetchFunction() const override {
    return [options = options_](const Text& address, FetchKind kind, const Text& pictureFolder) {
      return fetchAnswer(address, options, kind, pictureFolder);
    };
  }

  Text pageKey() const override { return {}; }

  Text pageText(PageJobState& job) override {
    consult(job, Choice::Address);
    itemAddress_ = job.choices.address;
    const std::shared_ptr<const FetchAnswer> answer = job.plan.documentAnswer(itemAddress_);
    const Text page = bytesToText(answer->body);
    // A page that did not arrive whole is not asked for again by the style-sheet stage: what
    // did arrive serves that stage too.
    pageFailed_ = !answer->complete;
    if (pageFailed_) failedPage_ = page;
    // An address in brackets without quotes (a style attribute) then ends where linkPattern
    // stops.
    return replaceAll(page, ")", "\"");
  }

  StoreList itemList(PageJobState& job, const Text& folder) override {
    return itemPageList(job.pageText, folder);
  }

  void foreseeAfterItemPage(PageJobState& job, const StoreList& list) override {
    job.plan.foresee(job, [&](StorePlan::Foresight& ahead) {
      // Every document is announced before the first picture, so that they come first.
      std::vector<std::pair<DescriptionSource, Text>> descriptions;
      for (const DescriptionSource source :
           {DescriptionSource::DynamicScript, DescriptionSource::DescUrl,
            DescriptionSource::TfsUrl}) {
        Text address;
        if (!descriptionAddress(job.pageText, source, address)) continue;
        descriptions.emplace_back(source, address);
        ahead.announce(address);
      }
      // The style-sheet stage fetches the page again, when it arrived the first time.
      if (!pageFailed_) ahead.announce(itemAddress_);
      ahead.add(list);

      const Text descriptionFolder = foreseenStageFolder(job, "\\宝贝描述");
      for (const auto& [source, address] : descriptions)
        ahead.add(
            descriptionList(source, bytesToText(ahead.peek(address)->body), descriptionFolder,
                            job.ordinal));
      foreseeSheetsOf(
          ahead, linksOf(pageFailed_ ? failedPage_ : bytesToText(ahead.peek(itemAddress_)->body)),
          foreseenStageFolder(job, "\\其他图片"));
    });
  }

  std::unique_ptr<DescriptionWork> description(PageJobState& job, int step) override {
    const DescriptionSource source = step == 0   ? DescriptionSource::DynamicScript
                                     : step == 1 ? DescriptionSource::DescUrl
                                                 : DescriptionSource::TfsUrl;
    Text address;
    if (!descriptionAddress(job.pageText, source, address)) return nullptr;
    Text document = bytesToText(job.plan.fetchDocument(address));
    Text page = cleanDescription(job.events, document);
    return std::make_unique<SourceDescription>(source, std::move(document), std::move(page));
  }

  std::vector<PageLink> pageLinks(PageJobState& job) override {
    if (pageFailed_) return linksOf(failedPage_);
    consult(job, Choice::Address);
    return linksOf(bytesToText(job.plan.fetchDocument(job.choices.address)));
  }

  void foreseeSheets(StorePlan::Foresight& ahead, const std::vector<PageLink>& links,
                     const Text& folder) override {
    foreseeSheetsOf(ahead, links, folder);
  }

  StoreList sheetList(PageJobState& job, const Text& sheet, const Text& folder) override {
    return sheetPictureList(bytesToText(job.plan.fetchDocument(sheet)), folder);
  }

  void stored(PageJobState&, PageStage, const StoreList&, const Candidate&, const Text&,
              bool) override {}
  void end(PageJobState&) override {}

 private:
  RequestOptions options_;
  Text itemAddress_;         // as read for the page's first fetch
  bool pageFailed_ = false;  // that fetch ended in a failure
  Text failedPage_;          // what it brought all the same
};

}  // namespace

std::unique_ptr<PageRules> originalRules(const JobSettings& settings) {
  return std::make_unique<OriginalRules>(settings);
}

}  // namespace taotu
