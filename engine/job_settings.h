// The rules a job is given once when it starts, and the values its events carry.
#pragma once

#include <functional>
#include <vector>

#include "services/http_fetch.h"
#include "services/text.h"

namespace taotu {

// As many connections as a browser opens to one host: what the window and taotu-cli use.
constexpr int usualParallel = 6;

// Why a page job ended before its stages ran, or found nothing of the item.
enum class JobStop {
  Refused,         // the marketplace answered the item page with a login, check or denial
  UnreadablePage,  // the saved page the address names cannot be read
  Cookies,         // the cookies file no longer serves
  NoItemPictures,  // the job ran, but the page holds no picture of the item (said, not boxed)
  Disk,            // the disk refused a write (full, not allowed, read-only): nothing more was
                   // fetched
};

// What a page job that ran its stages did, told when it ends.
struct JobTally {
  int stored = 0;    // pictures newly written
  int existing = 0;  // pictures whose name was taken already, left as they were
  int failed = 0;    // pictures that did not arrive whole or could not be written
  // The original rules had the item page and found no picture in it: most likely a page as
  // the marketplaces write it today, which only today's rules can read.
  bool noItemPicture = false;
  // Today's rules had the item page and found no picture of the item in it; they have said so
  // on the status label, which keeps their words.
  bool noItemPictureSaid = false;
  // The disk refused a write for a reason no later write escapes; the job stopped there and
  // has said so (JobStop::Disk).
  DiskError diskError = DiskError::None;
  bool operator==(const JobTally&) const = default;
};

// The stages of a page job; a single picture's job is a stage of its own.
enum class PageStage { Item, Description, StyleSheets, SinglePicture, Video };

// What became of one picture, or of a page, description or style sheet (a document).
enum class PictureOutcome {
  Stored,      // written now
  Existing,    // its name was there already
  Failed,      // not fetched, not written, or (a document) refused
  Skipped,     // its address gives no usable file name
  WouldStore,  // a dry run: it would be fetched and written
};

struct PictureEvent {
  Text address{};
  Text file{};  // the whole path it is (or would be) stored under; empty for a document
  PageStage stage = PageStage::Item;
  PictureOutcome outcome = PictureOutcome::Stored;
  std::string reason{};  // why it failed, in a few words; a refused page's message as Text
  size_t bytes = 0;      // written now
  bool document = false;
  bool itemPage = false;  // the document is the item page itself
};

// One attribute choice: "颜色分类" "红色", with its picture's full-size address (empty when it
// shows none).
struct ChoiceFact {
  Text property{};
  Text value{};
  Text picture{};
  bool operator==(const ChoiceFact&) const = default;
};

// What an item page says of the item beside its pictures, as "宝贝信息.txt" holds it.
struct ItemFacts {
  Text address{};  // the item's address
  Text key{};      // the item key its folder is named by
  Text title{};
  Text shop{};
  Text price{};                       // as the page shows it ("¥399.00", "128.00-168.00")
  std::vector<ChoiceFact> choices{};  // in page order, each (property, value) once
  bool operator==(const ItemFacts&) const = default;
};

struct JobSettings {
  // Transfers at once: 1 fetches one body after another, exactly when the job needs it; more
  // fetch the pictures, descriptions and style sheets ahead while every decision stays in
  // link order on the job's thread.
  int parallel = 1;
  // The rules of today's item pages instead of those the program has always had: the dispatch
  // sets it from the "新版页面" option, and for an address that names a saved page.
  bool todaysPages = false;
  // A Netscape/Mozilla cookies.txt (a Text path) whose cookies go with the requests of
  // today's pages; empty: none.
  Text cookiesFile{};
  // The user's own choices for every request of the job (agent, proxy, CA file, rate,
  // limits); left empty, each mode sends the request it always has.
  RequestShape request{};
  // Further tries of a fetch that failed on the way (see services/retry.h).
  int retries = 0;
  // Today's rules also store the item's videos that its page names: the faces tick it unless
  // the user leaves videos out.
  bool videos = false;
  // Fetch the pages and documents, say what would be stored, and write nothing.
  bool dryRun = false;
};

}  // namespace taotu
