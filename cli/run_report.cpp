/*
 * RunReport gathers what one address's job reports and turns it into terminal lines, a progress
 * note and, with --json, one JSON line per address. For each address, begin resets the per-item
 * record. Then folder, found, started, heard, facts and stopped fill it in, and end writes it out.
 * Every outcome passes through mark, which keeps the worse status both for the item and for the
 * whole run. The run's byte count, its start time and the once-only disk message last across
 * addresses, while item_ is replaced at each begin.
 */
#include "cli/run_report.h"

#include <cstdio>

#include "cli/exit_status.h"
#include "services/encoding.h"
#include "services/files.h"

namespace taotu {
namespace {

// The fixed ending a sorted job folder's name carries; json() cuts it off to recover the item's
// key.
const Text folderEnding = "_柯岫淘图";

// SinglePicture breaks out of the switch, and so does any value not listed; both fall through to
// "picture".
const char* stageName(PageStage stage) {
  switch (stage) {
    case PageStage::Item:
      return "item";
    case PageStage::Description:
      return "description";
    case PageStage::StyleSheets:
      return "stylesheets";
    case PageStage::Video:
      return "video";
    case PageStage::SinglePicture:
      break;
  }
  return "picture";
}

// WouldStore, like any value not listed, falls through to "would-store".
const char* outcomeName(PictureOutcome outcome) {
  switch (outcome) {
    case PictureOutcome::Stored:
      return "stored";
    case PictureOutcome::Existing:
      return "existing";
    case PictureOutcome::Failed:
      return "failed";
    case PictureOutcome::Skipped:
      return "skipped";
    case PictureOutcome::WouldStore:
      break;
  }
  return "would-store";
}

// A JSON string of UTF-8 text.
std::string quoted(const std::string& utf8) {
  std::string json = "\"";
  for (const char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// Empty text becomes JSON null, so an absent mode, refusal or file shows as null rather than "".
std::string quotedOrNull(const std::string& utf8) {
  return utf8.empty() ? "null" : quoted(utf8);
}

std::string bytesText(double bytes) {
  const char* const units[] = {"B", "KiB", "MiB", "GiB"};
  int unit = 0;
  // The value is divided at most three times, so GiB is the top unit. For example, 1536 becomes
  // "1.5 KiB", while 800 stays "800 B" with no decimal.
  for (; bytes >= 1024 && unit < 3; ++unit) bytes /= 1024;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

}  // namespace

RunReport::RunReport(Console& console, std::FILE* out, ReportChoices choices)
    : console_(console), out_(out), choices_(std::move(choices)) {}

void RunReport::begin(int item, const std::string& address) {
  index_ = item;
  // The whole record is replaced so that counts, lists, facts and status from the previous address
  // do not carry over; runBytes_, start_ and status_ are kept.
  item_ = Item{};
  // Well-formed UTF-8 whatever was typed, as JSON must be.
  item_.address = textToUtf8(utf8ToText(address));
  item_.start = std::chrono::steady_clock::now();
}

void RunReport::folder(const Text& jobFolder) {
  item_.jobFolder = jobFolder;
  // json() writes a key and a nested folder only for a sorted item.
  item_.sorted = !jobFolder.empty();
}

void RunReport::found(int count) {
  // The count is added to, not set, because several stages each announce the pictures they are
  // about to store.
  item_.found += count;
  drawProgress();
}

void RunReport::started(const std::string& mode) {
  item_.mode = mode;
}

void RunReport::refused() {
  mark(exitStatus::usage);
}

void RunReport::stopped(JobStop stop, const Text& message) {
  item_.refusal = textToUtf8(message);
  mark(exitStatus::ofStop(stop));
}

void RunReport::diskRefused(DiskError error) {
  const char* const why = error == DiskError::Denied     ? "cannot write: permission denied"
                          : error == DiskError::ReadOnly ? "cannot write: read-only"
                                                         : "no space left on the disk";
  // Only the first refusal in the run is printed, but every refusal still marks its item failed.
  if (!diskSaid_) console_.errorLine("taotu-cli: " + choices_.saveFolder + ": " + why);
  diskSaid_ = true;
  mark(exitStatus::failed);
}

void RunReport::facts(const ItemFacts& facts) {
  item_.facts = facts;
}

void RunReport::mark(int status) {
  // Both statuses only ever get worse. begin resets the item's status, while the run's status is
  // never reset.
  item_.status = exitStatus::worse(item_.status, status);
  status_ = exitStatus::worse(status_, status);
}

void RunReport::heard(const PictureEvent& event) {
  const std::string address = textToUtf8(event.address);
  const std::string file = nativePath(event.file);
  // Page events go to documents and never touch the picture counts. An item page marks the item
  // refused and replaces any earlier refusal text; any other page marks it failed.
  if (event.document) {
    item_.documents.push_back(event);
    if (event.itemPage) {
      // The words today's rules give a page refused or not fetched, said once.
      item_.refusal = textToUtf8(event.reason);
      console_.showMessage(event.reason);
      mark(exitStatus::refused);
    } else {
      console_.errorLine("taotu-cli: " + address + ": " + event.reason);
      mark(exitStatus::failed);
    }
    drawProgress();
    return;
  }
  item_.pictures.push_back(event);
  switch (event.outcome) {
    case PictureOutcome::Stored:
    case PictureOutcome::WouldStore:
      // A dry run's would-be stores count as stored, so its progress line reads like a real run's.
      ++item_.stored;
      break;
    case PictureOutcome::Existing:
      ++item_.existing;
      break;
    case PictureOutcome::Failed:
      ++item_.failed;
      mark(exitStatus::failed);
      console_.errorLine("taotu-cli: " + address + ": " + event.reason);
      break;
    case PictureOutcome::Skipped:
      break;
  }
  // Bytes are added for every outcome, including Failed and Skipped, whatever the event carries.
  item_.bytes += event.bytes;
  runBytes_ += event.bytes;
  const bool named = !file.empty();
  // Dry-run names are printed only for named pictures that did not fail, and not with --json, so
  // that out_ holds only JSON lines.
  if (choices_.dryRun && !choices_.json && out_ && named &&
      event.outcome != PictureOutcome::Failed) {
    const std::string line = event.outcome == PictureOutcome::Existing
                                 ? address + " = " + file + " (already there)\n"
                                 : address + " -> " + file + "\n";
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
  }
  // Failures are left out here because errorLine has already printed them above.
  if (choices_.verbose && event.outcome != PictureOutcome::Failed) {
    std::string line = std::string(outcomeName(event.outcome)) + " " + address;
    if (named) line += " -> " + file;
    if (!event.reason.empty()) line += " (" + event.reason + ")";
    console_.noteLine(line);
  }
  drawProgress();
}

void RunReport::drawProgress() {
  using namespace std::chrono;
  // This counts every picture event heard, including failed and skipped ones, and it is the basis
  // of the time estimate.
  const int passed = static_cast<int>(item_.pictures.size());
  std::string note = "item " + std::to_string(index_) + "/" + std::to_string(choices_.items) +
                     "  pictures " + std::to_string(item_.stored + item_.existing) + "/" +
                     std::to_string(item_.found);
  if (item_.failed > 0) note += "  failed " + std::to_string(item_.failed);
  const double seconds = duration<double>(steady_clock::now() - start_).count();
  note += "  " + bytesText(static_cast<double>(runBytes_));
  // The rate waits for half a second so that a tiny elapsed time cannot inflate it.
  if (seconds > 0.5) note += "  " + bytesText(static_cast<double>(runBytes_) / seconds) + "/s";
  const double itemSeconds = duration<double>(steady_clock::now() - item_.start).count();
  if (passed > 0 && item_.found > passed && itemSeconds > 0.5) {
    // The remaining time is the pictures left times the average time per picture, rounded. For
    // example, 40 found and 10 passed after 20 s gives 30×20/10 = 60, shown as "1:00 left".
    const int left = static_cast<int>((item_.found - passed) * itemSeconds / passed + 0.5);
    char eta[32];
    std::snprintf(eta, sizeof eta, "  %d:%02d left", left / 60, left % 60);
    note += eta;
  }
  console_.progressNote(note);
}

void RunReport::end() {
  // Nothing is written without --json or without an out stream.
  if (!choices_.json || !out_) return;
  const std::string line = json() + "\n";
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

namespace {

// What the page says of the item, as "宝贝信息.txt" holds it; null for none (the original
// rules, a page that did not show the item). A choice's picture is the file it was stored as.
std::string factsJson(const std::optional<ItemFacts>& facts) {
  if (!facts) return "null";
  const auto field = [](const Text& text) { return quotedOrNull(textToUtf8(text)); };
  std::string json = "{\"address\":" + field(facts->address) + ",\"key\":" + field(facts->key) +
                     ",\"title\":" + field(facts->title) + ",\"shop\":" + field(facts->shop) +
                     ",\"price\":" + field(facts->price) + ",\"choices\":[";
  for (size_t i = 0; i < facts->choices.size(); ++i) {
    const ChoiceFact& choice = facts->choices[i];
    json += std::string(i ? "," : "") + "{\"property\":" + field(choice.property) +
            ",\"value\":" + field(choice.value) + ",\"picture\":" + field(choice.picture) + "}";
  }
  return json + "]}";
}

}  // namespace

std::string RunReport::json() const {
  std::string key, folder = choices_.saveFolder;
  // The key is the job folder without its first character and without the ending. A sorted folder
  // lacking the ending keeps an empty key, so "key" becomes "" rather than null.
  if (item_.sorted && item_.jobFolder.ends_with(folderEnding)) {
    key = textToUtf8(item_.jobFolder.substr(1, item_.jobFolder.size() - 1 - folderEnding.size()));
    folder += "/" + nativePath(item_.jobFolder.substr(1));
  }
  std::string json =
      "{\"address\":" + quoted(item_.address) + ",\"mode\":" + quotedOrNull(item_.mode) +
      ",\"key\":" + (item_.sorted ? quoted(key) : "null") + ",\"folder\":" + quoted(folder) +
      ",\"refusal\":" + quotedOrNull(item_.refusal) +
      ",\"status\":" + std::to_string(item_.status) + ",\"found\":" + std::to_string(item_.found) +
      ",\"stored\":" + std::to_string(item_.stored) +
      ",\"existing\":" + std::to_string(item_.existing) +
      ",\"failed\":" + std::to_string(item_.failed) + ",\"bytes\":" + std::to_string(item_.bytes) +
      ",\"pictures\":[";
  for (size_t i = 0; i < item_.pictures.size(); ++i) {
    const PictureEvent& picture = item_.pictures[i];
    json += std::string(i ? "," : "") + "{\"address\":" + quoted(textToUtf8(picture.address)) +
            ",\"file\":" + quotedOrNull(nativePath(picture.file)) +
            ",\"stage\":" + quoted(stageName(picture.stage)) +
            ",\"outcome\":" + quoted(outcomeName(picture.outcome)) +
            ",\"reason\":" + quotedOrNull(picture.reason) + "}";
  }
  json += "],\"documents\":[";
  for (size_t i = 0; i < item_.documents.size(); ++i) {
    const PictureEvent& document = item_.documents[i];
    json += std::string(i ? "," : "") + "{\"address\":" + quoted(textToUtf8(document.address)) +
            ",\"stage\":" + quoted(document.itemPage ? "page" : stageName(document.stage)) +
            ",\"outcome\":\"failed\",\"reason\":" +
            quoted(document.itemPage ? textToUtf8(document.reason) : document.reason) + "}";
  }
  json += "],\"facts\":" + factsJson(item_.facts);
  return json + "}";
}

void RunReport::skipped(const std::string& address, const Text& key, ItemEnd why) {
  // An archived address marks nothing. Any why other than Archived or DiskRefused, NotStarted
  // included, is labelled "host-refused" below.
  if (why == ItemEnd::NotStarted) mark(exitStatus::refused);
  if (why == ItemEnd::DiskRefused) mark(exitStatus::failed);
  if (!choices_.json || !out_) return;
  // The address takes the same Text round trip as in begin so that the JSON holds well-formed
  // UTF-8.
  const std::string line = "{\"address\":" + quoted(textToUtf8(utf8ToText(address))) +
                           ",\"key\":" + quotedOrNull(textToUtf8(key)) + ",\"skipped\":" +
                           quoted(why == ItemEnd::Archived      ? "archived"
                                  : why == ItemEnd::DiskRefused ? "disk-refused"
                                                                : "host-refused") +
                           "}\n";
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

}  // namespace taotu
