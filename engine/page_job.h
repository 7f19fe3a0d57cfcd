// The item-page job: set-up, the per-item folder, the stages in order with their progress
// checkpoints, and tear-down; and the store-if-absent step and the naming the stages share.
#pragma once

#include <atomic>
#include <memory>

#include "engine/job_events.h"
#include "engine/job_request.h"
#include "services/text.h"

namespace taotu {

class StorePlan;
class StoreStep;
class TransferPool;
class JobMulti;

// The description stage's running count of accepted links, one for the whole process: what
// the window's jobs count with.
extern std::atomic<int> imageOrdinal;

// What a job shares with the jobs run beside it. By default: transfers and connections of its
// own (as many as its settings say) and the process's imageOrdinal. A batch gives each item its
// own counter, so that items side by side name their pictures as one at a time would, and the
// batch's connections to the browser's requests of today's rules.
struct JobPlace {
  TransferPool* transfers = nullptr;
  std::atomic<int>* ordinal = &imageOrdinal;
  std::shared_ptr<JobMulti> connections{};
};
// The store step that writes onto the disk: what a job uses unless it names another.
StoreStep& diskStore();

// What one running page job keeps between its stages.
struct PageJobState {
  JobEvents& events;
  // Where every body comes from, and what the job expects to store ahead of its turn.
  StorePlan& plan;
  // Where its files go.
  StoreStep& store = diskStore();
  PageStage stage = PageStage::Item;
  // A backslash, the item key and "_柯岫淘图"; empty when smart sorting is off.
  Text jobFolder{};
  // The item page as the rules read it: as first fetched, every ")" made a double quote; or
  // for today's pages, the one body made Text.
  Text pageText{};
  // Files newly written by this job, all stages together.
  int newFileCount = 0;
  // Pictures whose name was taken already, and those that did not arrive whole or could not
  // be written, all stages together.
  int existingCount = 0;
  int failedCount = 0;
  // The item stage's accepted links; -1 while that stage has not run.
  int itemPictureCount = -1;
  // The running number of the current stage; grows only with a newly written file.
  int stageCounter = 0;
  // The choices as last taken: what a plan made ahead of a stage's turn expects them to be.
  JobChoices choices{};
  // Where the progress bar stands, as the job last moved it.
  int position = 0;
  // The description stage's running count of accepted links (see JobPlace).
  std::atomic<int>* ordinal = &imageOrdinal;
};

// The item-page job of the request, telling the events as it goes.
void itemPageJob(const JobRequest& request, JobEvents& events, const JobPlace& place = {});

// Takes the choice afresh (see JobEvents::consult).
void consult(PageJobState& job, Choice choice);
// Moves the progress bar, held to 0..32767.
void moveBar(PageJobState& job, int position);

// What the status label says when a job ends: empty when it stored something new (the label
// keeps its count), the rules have said why nothing came or the disk refused a write (the
// label says so), else why nothing is new.
Text tallyStatusText(const JobTally& tally);
// What the status label and the message box say when the disk refused a job's write: "磁盘空间
// 不足：FOLDER", or that the folder cannot be written (no permission, read-only).
Text diskMessage(DiskError error, const Text& saveFolder);
// The line logged when the original rules found no picture in the item page.
extern const Text noItemPictureLine;

// The key an item address gives: the value of its first "id=" up to the next "&" or "id=",
// made one path element (separators become "_"). Empty is a valid key.
Text itemKey(const Text& address);
// The item's key with smart sorting on: the address's "id=", else the page's own key (when the
// rules give one), else the clock's.
Text jobKey(const Text& address, const Text& pageKey = {});
// A backslash, the key and "_柯岫淘图".
Text jobFolderOf(const Text& key);

// The save folder (taken afresh) followed by jobFolder; with a jobFolder, that folder and its
// sub-folder are created and the sub-folder is appended. The temporary files a killed run
// left in the folder are removed.
Text makeStageFolder(PageJobState& job, const Text& subFolder);
// The stage folder makeStageFolder would give, from the save folder as last taken; nothing made.
Text foreseenStageFolder(const PageJobState& job, const Text& subFolder);

// The name a link is stored under: its sequential name with smart sorting on, else its own
// file name made one path element the file system takes (empty when it gives no usable
// name).
Text chosenName(bool smartSorting, const Text& sequentialName, const Text& link);
// An address as the log shows it: on one line, every control character written as "%XX".
Text loggedAddress(const Text& address);
// Logs the link, picks its name (the sequential one, or with smart sorting off the link's
// own file name) and saves it unless the name exists. Gives the stage folder its trailing
// backslash. True only when a file was written; savedName then holds its name.
bool storeImage(PageJobState& job, Text& stageFolder, const Text& link, const Text& sequentialName,
                Text* savedName = nullptr);
// Fetches the link into folder + name unless that name exists. A picture that does not
// arrive whole with a 2xx status leaves no file. True only when a file was written (or, in a
// dry run, would be); it is then counted and the status tells the new total. The events hear
// the outcome.
bool saveIfAbsent(PageJobState& job, const Text& folder, const Text& name, const Text& link);

// letter(n): "A" for links 1 to 10, "B" for 11 to 20 … "Z" for 251 to 260, then "AA", "AB" …
// as spreadsheet columns run, one per further group of ten.
Text nameLetter(int n);
// d(x): x modulo 10 as a whole number, 10 where the remainder is (about) zero.
int nameDigit(double x);

// How a stage names its pictures with smart sorting on, from a link's ordinal among the
// stage's accepted links, the stage counter and the kind: 1.jpg … from the counter; A0.jpg …
// with the digit from the ordinal; A1.jpg … with the digit from the counter; 1.jpg … from the
// ordinal.
enum class NameScheme { Counter, LetterOrdinal, LetterCounter, Ordinal };
Text sequentialName(NameScheme scheme, int ordinal, int counter, const Text& kind);

}  // namespace taotu
