// The rules of today's item pages: the page fetched once (or a saved page read) when the job
// begins, with a browser's request and the user's cookies; each picture of the item stored
// once, named by its position; "详情.html" composed afresh; and a summary at the end.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/original/links.h"
#include "engine/page_rules.h"
#include "engine/refusal.h"
#include "engine/store_step.h"
#include "engine/todays/description.h"
#include "engine/todays/document_text.h"
#include "engine/todays/facts_file.h"
#include "engine/todays/item_facts.h"
#include "engine/todays/item_id.h"
#include "engine/todays/item_page.h"
#include "engine/todays/item_pictures.h"
#include "engine/todays/item_videos.h"
#include "engine/todays/links.h"
#include "engine/todays/picture_identity.h"
#include "engine/todays/stage_tallies.h"
#include "services/files.h"

namespace taotu {
namespace {

// A picture of the item that is on disk: the stage that stored it, and its name there.
struct LocalPicture {
  PageStage stage;
  Text name;
};

// The pictures that no earlier list of the job holds, as a stage stores them; `taken` gains
// their identities, `others` their further addresses. With a first ordinal, names run on
// from an earlier list's.
StoreList listOf(const std::vector<PictureCandidate>& pictures, const Text& folder,
                 NameScheme scheme, int firstOrdinal, std::unordered_set<Text>& taken,
                 OtherAddresses& others) {
  StoreList list{folderWithBackslash(folder), scheme, {}, nullptr, firstOrdinal};
  for (const PictureCandidate& picture : pictures) {
    if (!taken.insert(pictureIdentity(fullSizeAddress(picture.address))).second) continue;
    list.candidates.push_back({picture.address, picture.kind});
    for (const Text& other : picture.alternates) others.add(picture.address, other);
  }
  return list;
}

// A description or style sheet that arrived whole and is no login, check or denial.
bool isUsable(const FetchAnswer& answer) {
  return isFetched(answer) && refusalOf(answer) == Refusal::None;
}

Text htmlOf(const FetchAnswer& answer) {
  return descriptionHtml(documentText(answer.body).text);
}

std::vector<PictureCandidate> picturesOf(const std::vector<DescriptionDocument>& documents) {
  std::vector<PictureCandidate> pictures;
  for (const DescriptionDocument& document : documents)
    for (PictureCandidate& picture :
         descriptionPictures(document.html, document.address, document.copies))
      pictures.push_back(std::move(picture));
  return pictures;
}

std::vector<PictureCandidate> sheetPicturesOf(const FetchAnswer& answer, const Text& sheet) {
  if (!isUsable(answer)) return {};
  return sheetPictures(documentText(answer.body).text, sheet);
}

// A file name as a relative address: the bytes an address reads as its query, fragment or an
// escape are escaped (no GBK character holds them).
Text asReference(const Text& name) {
  Text reference;
  for (const char c : name) {
    if (c == '%') {
      reference += "%25";
    } else if (c == '?') {
      reference += "%3F";
    } else if (c == '#') {
      reference += "%23";
    } else {
      reference += c;
    }
  }
  return reference;
}

class TodaysRules;

// The item's description: every document the page names, fetched once, one after the other in
// one "详情.html".
class TodaysDescription final : public DescriptionWork {
 public:
  TodaysDescription(TodaysRules& rules, std::vector<DescriptionDocument> documents)
      : rules_(rules), documents_(std::move(documents)) {}

  StoreList pictures(PageJobState& job, const Text& folder) override;
  void stored(PageJobState& job, const Candidate& picture, const Text& name, bool written) override;
  void finish(PageJobState& job, const Text& folder) override;

 private:
  TodaysRules& rules_;
  std::vector<DescriptionDocument> documents_;
  StoreList list_;
};

class TodaysRules final : public PageRules {
 public:
  TodaysRules(const JobSettings& settings, std::shared_ptr<JobMulti> connections)
      : settings_(settings), connections_(std::move(connections)) {}

  bool begin(JobEvents& events, JobChoices& choices) override {
    events.consult(Choice::Address, choices);
    std::optional<ItemPage> item = readItemPage(choices.address, settings_, events, connections_);
    if (!item) return false;
    page_ = std::move(item->page);
    pageAddress_ = std::move(item->address);
    copies_ = std::move(item->copies);
    options_ = std::move(item->options);
    drawn_ = std::move(item->drawn);
    return true;
  }

  JobFetch fetchFunction() const override {
    // A picture whose first address fails is fetched from its next one, and so on. A video
    // comes through the same store loop as a picture, and is fetched as a video.
    return [options = options_, others = others_, copies = copies_](
               const Text& address, FetchKind kind, const Text& pictureFolder) {
      // A saved page's copy is read from its folder, the one local file a job may read.
      if (copies.holds(address)) return copies.read(address);
      if (kind == FetchKind::Picture && isVideoAddress(address)) kind = FetchKind::Video;
      FetchAnswer answer = fetchAnswer(address, options, kind, pictureFolder);
      if (kind != FetchKind::Picture || isFetched(answer)) return answer;
      for (const Text& other : others->of(address)) {
        FetchAnswer again = fetchAnswer(other, options, kind, pictureFolder);
        if (isFetched(again)) return again;
      }
      return answer;
    };
  }

  Text pageKey() const override { return pageItemId(page_, pageAddress_); }

  Text pageText(PageJobState&) override { return page_; }

  StoreList itemList(PageJobState&, const Text& folder) override {
    tallies_.ran(PageStage::Item);
    return listOf(itemPictures(page_, pageAddress_, copies_), folder, NameScheme::Ordinal, 0,
                  taken_, *others_);
  }

  StoreList videoList(PageJobState&, const Text& folder) override {
    StoreList list{folderWithBackslash(folder), NameScheme::Ordinal, {}};
    if (!settings_.videos) return list;
    if (!videos_) videos_ = itemVideos(page_, pageAddress_);
    for (const Text& video : *videos_) list.candidates.push_back({video, ".mp4"});
    return list;
  }

  void foreseeAfterItemPage(PageJobState& job, const StoreList& list) override {
    job.plan.foresee(job, [&](StorePlan::Foresight& ahead) {
      // Every document is announced before the first picture, so that they come first.
      const TextList addresses = descriptionAddresses(page_, pageAddress_);
      for (const Text& address : addresses) ahead.announce(address);
      ahead.add(list);
      ahead.add(videoList(job, foreseenStageFolder(job, "\\宝贝视频")));
      std::unordered_set<Text> taken = taken_;
      std::vector<DescriptionDocument> documents;
      for (const Text& address : addresses) {
        const std::shared_ptr<const FetchAnswer> answer = ahead.peek(address);
        if (isUsable(*answer)) documents.push_back({htmlOf(*answer), address});
      }
      ahead.add(descriptionList(orDrawn(std::move(documents)),
                                foreseenStageFolder(job, "\\宝贝描述"), taken));
      foreseeSheetLists(ahead, styleSheetAddresses(page_, pageAddress_),
                        foreseenStageFolder(job, "\\其他图片"), taken);
    });
  }

  std::unique_ptr<DescriptionWork> description(PageJobState& job, int step) override {
    // Every document in the first step; the frame's later steps have none.
    if (step != 0) return nullptr;
    tallies_.ran(PageStage::Description);
    std::vector<DescriptionDocument> documents;
    const TextList addresses = descriptionAddresses(page_, pageAddress_);
    if (addresses.empty() && drawn_.html.empty()) return nullptr;
    for (const Text& address : addresses) {
      const std::shared_ptr<const FetchAnswer> answer = job.plan.documentAnswer(address);
      if (usable(job, *answer, address)) documents.push_back({htmlOf(*answer), address});
    }
    return std::make_unique<TodaysDescription>(*this, orDrawn(std::move(documents)));
  }

  std::vector<PageLink> pageLinks(PageJobState&) override {
    tallies_.ran(PageStage::StyleSheets);
    std::vector<PageLink> links;
    for (const Text& sheet : styleSheetAddresses(page_, pageAddress_))
      links.push_back({sheet, true});
    sheetsLeft_ = static_cast<int>(links.size());
    return links;
  }

  void foreseeSheets(StorePlan::Foresight& ahead, const std::vector<PageLink>& links,
                     const Text& folder) override {
    TextList sheets;
    for (const PageLink& link : links) sheets.push_back(link.address);
    std::unordered_set<Text> taken = taken_;
    foreseeSheetLists(ahead, sheets, folder, taken);
  }

  StoreList sheetList(PageJobState& job, const Text& sheet, const Text& folder) override {
    const std::shared_ptr<const FetchAnswer> answer = job.plan.documentAnswer(sheet);
    usable(job, *answer, sheet);  // logs a refusal
    const int at = job.position;
    sheetBarTo_ = at + (99 - at) / std::max(1, sheetsLeft_--);
    StoreList list = listOf(sheetPicturesOf(*answer, sheet), folder, NameScheme::Ordinal,
                            sheetPicturesListed_, taken_, *others_);
    sheetPicturesListed_ += static_cast<int>(list.candidates.size());
    return list;
  }

  void stored(PageJobState& job, PageStage stage, const StoreList& list, const Candidate& picture,
              const Text& name, bool written) override {
    if (stage != PageStage::Video) advanceBar(job, stage, list);
    if (written) {
      tallies_.count(stage, StageTallies::Outcome::Written);
    } else if (!name.empty() && fileExists(concatText(list.folder, name))) {
      // From an earlier run: as good as downloaded.
      tallies_.count(stage, StageTallies::Outcome::Existing);
    } else {
      tallies_.count(stage, StageTallies::Outcome::Failed);
      return;
    }
    if (stage != PageStage::Video)
      local_.emplace(pictureIdentity(fullSizeAddress(picture.link)), LocalPicture{stage, name});
  }

  void end(PageJobState& job) override {
    writeFacts(job);
    for (const Text& line : tallies_.summary()) job.events.logLine(line);
    // Said last, so that the status label keeps it; a job the disk stopped says that instead.
    if (tallies_.hasRun(PageStage::Item) && tallies_.found(PageStage::Item) == 0 &&
        job.store.diskError() == DiskError::None) {
      const Text message = noItemPicturesMessage();
      job.events.logLine(message);
      job.events.status(message);
      job.events.stopped(JobStop::NoItemPictures, message);
    }
  }

  // The description's pictures not stored by the item stage, lettered on across documents.
  StoreList descriptionList(const std::vector<DescriptionDocument>& documents, const Text& folder,
                            std::unordered_set<Text>& taken) const {
    return listOf(picturesOf(documents), folder, NameScheme::LetterOrdinal, 0, taken, *others_);
  }
  StoreList descriptionList(const std::vector<DescriptionDocument>& documents, const Text& folder) {
    return descriptionList(documents, folder, taken_);
  }

  // How "详情.html" in the description's folder reaches a picture that is on disk, by any of
  // its addresses; empty for one that is not, which keeps its absolute address.
  Text localReference(const Text& address, bool sorted) const {
    const auto found = local_.find(pictureIdentity(address));
    if (found == local_.end()) return {};
    const Text name = asReference(found->second.name);
    if (sorted && found->second.stage == PageStage::Item)
      return concatText("../主图及属性图/", name);
    return name;
  }

 private:
  // "宝贝信息.txt" in the item's folder: what this page says, over what an earlier run's page
  // said; written only when that changes, and only of a page that showed the item. The job's
  // events hear the facts as the file holds them (as the page gives them, with no folder).
  void writeFacts(PageJobState& job) const {
    if (tallies_.found(PageStage::Item) == 0) return;
    ItemFacts facts = itemFacts(page_, pageAddress_, copies_);
    facts.address = desktopItemAddress(pageAddress_);
    if (!job.jobFolder.empty())
      facts.key = job.jobFolder.substr(1, job.jobFolder.size() - 1 - Text("_柯岫淘图").size());
    for (ChoiceFact& choice : facts.choices) {
      const auto found = local_.find(pictureIdentity(fullSizeAddress(choice.picture)));
      if (!choice.picture.empty() && found != local_.end() &&
          found->second.stage == PageStage::Item)
        choice.picture = found->second.name;
    }
    if (!job.jobFolder.empty())
      facts = updatedFactsFile(
          job.store, concatText(job.choices.saveFolder, job.jobFolder, "\\宝贝信息.txt"), facts);
    job.events.itemFacts(facts);
  }

  // The bar moves with the pictures a list has passed, across the span the job gives the
  // stage: the item's up to 10, the description's up to 20, each style sheet's an equal
  // share of what is left up to 99.
  void advanceBar(PageJobState& job, PageStage stage, const StoreList& list) {
    if (&list != barList_) {
      barList_ = &list;
      barPassed_ = 0;
      barFrom_ = job.position;
    }
    const int to = stage == PageStage::Item          ? 10
                   : stage == PageStage::Description ? 20
                                                     : sheetBarTo_;
    const int size = static_cast<int>(list.candidates.size());
    ++barPassed_;
    if (barPassed_ >= size) barList_ = nullptr;  // the next list starts afresh
    if (barFrom_ >= to) return;
    moveBar(job, barFrom_ + (to - barFrom_) * barPassed_ / size);
  }

  // The documents that arrived win; without one, the description the page holds drawn.
  std::vector<DescriptionDocument> orDrawn(std::vector<DescriptionDocument> documents) const {
    if (documents.empty() && !drawn_.html.empty()) documents.push_back(drawn_);
    return documents;
  }

  // Whether a description or sheet can be read; a refused one is logged as such.
  static bool usable(PageJobState& job, const FetchAnswer& answer, const Text& address) {
    const Refusal refusal = refusalOf(answer);
    if (refusal != Refusal::None) job.events.logLine(refusedDocumentLine(refusal, address));
    return isUsable(answer);
  }

  // Announces the sheets and foresees each one's pictures, numbered on from those listed.
  void foreseeSheetLists(StorePlan::Foresight& ahead, const TextList& sheets, const Text& folder,
                         std::unordered_set<Text>& taken) const {
    for (const Text& sheet : sheets) ahead.announce(sheet);
    int listed = sheetPicturesListed_;
    for (const Text& sheet : sheets) {
      StoreList list = listOf(sheetPicturesOf(*ahead.peek(sheet), sheet), folder,
                              NameScheme::Ordinal, listed, taken, *others_);
      listed += static_cast<int>(list.candidates.size());
      ahead.add(std::move(list));
    }
  }

  const JobSettings settings_;
  const std::shared_ptr<JobMulti> connections_;  // the batch's, or none: the job's own
  const StoreList* barList_ = nullptr;           // the list the bar last moved with
  int barPassed_ = 0;
  int barFrom_ = 0;
  int sheetsLeft_ = 0;   // style sheets whose pictures are still to come
  int sheetBarTo_ = 99;  // where the current sheet's pictures take the bar
  RequestOptions options_;
  Text page_;           // the item page, made Text
  Text pageAddress_;    // what its addresses resolve against
  SavedCopies copies_;  // a saved page's own copies of its pictures
  // The description the page holds drawn, when it holds one with pictures.
  DescriptionDocument drawn_;
  // The identity of every picture some list of the job holds: each is stored once per item.
  std::unordered_set<Text> taken_;
  // Their further addresses, for the fetches.
  std::shared_ptr<OtherAddresses> others_ = std::make_shared<OtherAddresses>();
  // The pictures on disk by identity, for the references of "详情.html".
  std::unordered_map<Text, LocalPicture> local_;
  int sheetPicturesListed_ = 0;  // style-sheet pictures are numbered on across sheets
  StageTallies tallies_;
  std::optional<TextList> videos_;  // the page's, once asked
};

StoreList TodaysDescription::pictures(PageJobState&, const Text& folder) {
  list_ = rules_.descriptionList(documents_, folder);
  return list_;
}

void TodaysDescription::stored(PageJobState& job, const Candidate& picture, const Text& name,
                               bool written) {
  rules_.stored(job, PageStage::Description, list_, picture, name, written);
}

void TodaysDescription::finish(PageJobState& job, const Text& folder) {
  // With no document to show, a "详情.html" of an earlier run stays as it is.
  if (documents_.empty()) return;
  const bool sorted = !job.jobFolder.empty();
  const Text page = composeDescriptionPage(
      documents_, [&](const Text& address) { return rules_.localReference(address, sorted); });
  if (sorted) job.store.write(concatText(folder, "\\详情.html"), textToBytes(page));
  job.events.description(page);
}

}  // namespace

std::unique_ptr<PageRules> todaysRules(const JobSettings& settings,
                                       std::shared_ptr<JobMulti> connections) {
  return std::make_unique<TodaysRules>(settings, std::move(connections));
}

}  // namespace taotu
