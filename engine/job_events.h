// What a job tells while it runs, on its own thread, in the order it happens. The faces (the
// window's adapter, taotu-cli, the tests) present these events; every one does nothing unless
// a face overrides it.
#pragma once

#include "engine/job_request.h"
#include "engine/job_settings.h"
#include "services/text.h"

namespace taotu {

// The job an address makes: none (no address at all), one picture, or an item page.
enum class JobKind { None, SingleImage, Page };

// The choices a job takes from its request as it reaches them.
enum class Choice { Address, SaveFolder, PageImages, SmartSorting };

// Every event added here is passed on by the batch's wrapper too (engine/batch.cpp).
class JobEvents {
 public:
  virtual ~JobEvents() = default;

  // The job begins: for a page job the progress bar stands at 1, for one picture at 50.
  virtual void jobStarted(JobKind) {}
  // The job reaches a choice and takes it from `choices` right after this call. A face may
  // fill it in here: the window's job has always read its controls at these moments.
  virtual void consult(Choice, JobChoices&) {}
  // The item's folder is decided: its key and the job folder (a backslash, the key and
  // "_柯岫淘图"); both empty with smart sorting off.
  virtual void itemStarted(const Text& /*key*/, const Text& /*jobFolder*/) {}
  // A stage is about to store this many more pictures.
  virtual void found(PageStage, int /*count*/) {}
  // A picture's address is taken up (already escaped for one line): the image-URL log's line.
  virtual void pictureTaken(const Text& /*loggedAddress*/) {}
  // What became of a picture, or of a document that did not arrive or was refused.
  virtual void picture(const PictureEvent&) {}
  // The progress bar's new position (0..32767; it shows 0..100).
  virtual void progress(int /*position*/) {}
  // A line of the image-URL log that is not a picture's address (a summary, a refusal).
  virtual void logLine(const Text& /*line*/) {}
  // A style sheet's address (escaped for one line) as the sheet is walked.
  virtual void styleSheet(const Text& /*loggedAddress*/) {}
  // The description document at each step of its clean-up, the window's description box being
  // the working buffer of the original rules.
  virtual void descriptionWorking(const Text& /*text*/) {}
  // The description's local page as shown to the user.
  virtual void description(const Text& /*html*/) {}
  // The status text: the running "新下载：N个文件" count, or why the job stopped.
  virtual void status(const Text& /*text*/) {}
  // The job stopped early, or found no picture of the item, with the words the user is shown.
  virtual void stopped(JobStop, const Text& /*message*/) {}
  // What the page says of the item, as "宝贝信息.txt" holds it (today's rules, after the last
  // stage, for a page that showed the item).
  virtual void itemFacts(const ItemFacts&) {}
  // A page job ran its stages: what it did.
  virtual void itemEnded(const JobTally&) {}
  // The job is over; nothing follows.
  virtual void jobEnded(JobKind) {}
};

}  // namespace taotu
