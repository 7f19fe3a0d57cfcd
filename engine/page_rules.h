// What a page job's rules decide, chosen once when the job starts: the rules the item pages of
// the program's own time were written for (originalRules), or those of today's item pages
// (todaysRules). The frame and its stages run the same with either: the rules give the item
// page's text, each stage's pictures and their names, the description and its local page, the
// style sheets, and how every fetch is made.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/job_events.h"
#include "engine/job_settings.h"
#include "engine/store_plan.h"

namespace taotu {

class JobMulti;

// A link the style-sheet stage walks, and whether it names a style sheet to follow.
struct PageLink {
  Text address;
  bool styleSheet = false;
};

// One description as its stage stores it: the pictures it names and the local page that
// points at them.
class DescriptionWork {
 public:
  virtual ~DescriptionWork() = default;
  // Its pictures as the stage stores them into the stage folder (made by then).
  virtual StoreList pictures(PageJobState& job, const Text& folder) = 0;
  // After each picture: the name it was given and whether a file was written under it now.
  virtual void stored(PageJobState& job, const Candidate& picture, const Text& name,
                      bool written) = 0;
  // After the last picture: the local page written and told.
  virtual void finish(PageJobState& job, const Text& folder) = 0;
};

// How each fetch of a job is made; a picture's body goes as it arrives into a temporary file
// in pictureFolder.
using JobFetch =
    std::function<FetchAnswer(const Text& address, FetchKind kind, const Text& pictureFolder)>;

class PageRules {
 public:
  virtual ~PageRules() = default;

  // Once the job has set itself up, before its folder is made: false when it stops there,
  // having said why.
  virtual bool begin(JobEvents& events, JobChoices& choices) = 0;
  // How each fetch of the job is made.
  virtual JobFetch fetchFunction() const = 0;
  // The item key of a page whose address holds no "id="; empty leaves it to the clock.
  virtual Text pageKey() const = 0;

  // The item page as the stages search it; the job keeps it as pageText.
  virtual Text pageText(PageJobState& job) = 0;
  // The item page's pictures as the item stage stores them.
  virtual StoreList itemList(PageJobState& job, const Text& folder) = 0;
  // The item's videos as the video stage stores them into folder; none unless the rules take
  // them.
  virtual StoreList videoList(PageJobState&, const Text&) { return {}; }
  // Before the item page's pictures are walked: what the later stages will fetch, announced
  // and foreseen (when fetching ahead).
  virtual void foreseeAfterItemPage(PageJobState& job, const StoreList& itemList) = 0;

  // The description of step 0, 1 or 2 (the frame raises the progress bar after the first two);
  // null when that step has none.
  virtual std::unique_ptr<DescriptionWork> description(PageJobState& job, int step) = 0;

  // The links the style-sheet stage walks, in order; a sheet's index among them raises the
  // progress bar.
  virtual std::vector<PageLink> pageLinks(PageJobState& job) = 0;
  // Announces the style sheets among the links and foresees each one's pictures.
  virtual void foreseeSheets(StorePlan::Foresight& ahead, const std::vector<PageLink>& links,
                             const Text& folder) = 0;
  // Fetches the sheet and gives its pictures as the stage stores them.
  virtual StoreList sheetList(PageJobState& job, const Text& sheet, const Text& folder) = 0;

  // After each picture of the item and style-sheet stages, as DescriptionWork::stored.
  virtual void stored(PageJobState& job, PageStage stage, const StoreList& list,
                      const Candidate& picture, const Text& name, bool written) = 0;
  // After the last stage.
  virtual void end(PageJobState& job) = 0;
};

// The rules the program has always had; every request is today's default one, with the
// user's own choices of the settings.
std::unique_ptr<PageRules> originalRules(const JobSettings& settings = {});
// The rules of today's item pages: the page fetched (or read, for a saved page) once when the
// job begins, the request options made from the settings (on `connections` when given, else
// the job's own), each picture stored once per item.
std::unique_ptr<PageRules> todaysRules(const JobSettings& settings,
                                       std::shared_ptr<JobMulti> connections = nullptr);

}  // namespace taotu
