// taotu-cli: the engine's batch of every address given, items side by side and told one after
// the other, with the image-URL log on standard output so that it can be piped.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/batch_presenter.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/run_report.h"
#include "cli/shop_batch.h"
#include "engine/dispatch.h"
#include "engine/refusal.h"
#include "engine/saved_page.h"
#include "engine/shop/host_pacing.h"
#include "services/encoding.h"
#include "services/http_fetch.h"

namespace {

// Appends the addresses of a batch file: one a line, blank lines and "#" comments skipped.
bool readAddresses(const std::string& file, std::vector<std::string>& addresses) {
  std::ifstream opened;
  if (file != "-") {
    opened.open(file, std::ios::binary);
    if (!opened) return false;
  }
  std::istream& lines = file == "-" ? std::cin : opened;
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#') continue;
    addresses.push_back(line);
  }
  return !lines.bad();
}

std::string absoluteFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = folder.empty() ? std::filesystem::current_path(error)
                                                        : std::filesystem::absolute(folder, error);
  return error ? folder : absolute.string();
}

}  // namespace

int main(int argc, char** argv) {
  namespace exitStatus = taotu::exitStatus;
  taotu::CliOptions options;
  if (const std::optional<int> status = taotu::readOptions(argc, argv, options)) return *status;

  // Listings are read, and their items' pages downloaded, with today's rules.
  if (!options.itemsFrom.empty()) options.modern = true;
  // A session that does not serve is said at once, not found out after a batch of refusals.
  const taotu::Text cookiesFile = taotu::utf8ToText(options.cookies);
  if (!options.cookies.empty()) {
    options.modern = true;
    const taotu::CookiesCheck check = taotu::checkCookiesFile(cookiesFile);
    if (check.outcome != taotu::CookiesCheck::Outcome::Ok) {
      std::cerr << "taotu-cli: " << taotu::textToUtf8(taotu::cookiesFileMessage(check, cookiesFile))
                << "\n";
      return exitStatus::unreadable;
    }
  }

  std::vector<std::string> addresses = options.addresses;
  for (const std::string& input : options.inputs) {
    if (!readAddresses(input, addresses)) {
      std::cerr << "taotu-cli: cannot read " << input << "\n";
      return exitStatus::unreadable;
    }
  }

  // The engine writes nothing into a save folder that is missing and says nothing about it:
  // make it here so that a mistyped -o does not lose a whole batch. A dry run makes nothing.
  const std::string folder = absoluteFolder(options.saveFolder);
  std::error_code error;
  if (!options.dryRun) std::filesystem::create_directories(folder, error);
  if (!options.dryRun && !std::filesystem::is_directory(folder, error)) {
    std::cerr << "taotu-cli: cannot create the save folder " << folder << "\n";
    return exitStatus::unreadable;
  }

  // The archive is read before anything is fetched; a dry run reads it and writes nothing.
  std::unique_ptr<taotu::DownloadArchive> archive;
  if (!options.downloadArchive.empty()) {
    const taotu::Text file = taotu::utf8ToText(options.downloadArchive);
    archive = options.dryRun ? taotu::DownloadArchive::readOnly(file)
                             : std::make_unique<taotu::DownloadArchive>(file);
    if (!archive->isOpen()) {
      std::cerr << "taotu-cli: cannot open the download archive " << options.downloadArchive
                << "\n";
      return exitStatus::unreadable;
    }
  }

  // Standard output holds the picture addresses, or a dry run's names, or the JSON lines.
  const bool addressesOut = !options.quiet && !options.json && !options.dryRun;
  std::FILE* const out = options.quiet && !options.json ? nullptr : stdout;
  const bool terminal = ::isatty(STDERR_FILENO) == 1 && !options.quiet;
  taotu::Console console(addressesOut ? stdout : nullptr, stderr, terminal, options.quiet);

  taotu::openHttpAgent();
  taotu::BatchItems batch = taotu::batchItems(addresses, options);
  for (const std::string& line : batch.notes) console.noteLine(line);
  for (const std::string& line : batch.errors) console.errorLine("taotu-cli: " + line);
  taotu::HostPacing pacing({.waitSeconds = options.wait, .random = options.randomWait},
                           taotu::realWaitClock());
  // A batch of a shop (with listings or an archive) stops asking a host that refused, and
  // closes with its tally; a batch of addresses goes on as it always has.
  const bool shop = !options.itemsFrom.empty() || archive;
  taotu::BatchLedger ledger(std::move(batch.items), archive.get(), shop);

  taotu::RunReport report(console, out,
                          {.verbose = options.verbose,
                           .json = options.json,
                           .dryRun = options.dryRun,
                           .items = static_cast<int>(ledger.items().size()),
                           .saveFolder = folder});
  report.mark(batch.status);

  taotu::JobRequest request{
      .choices = {.saveFolder = taotu::utf8ToText(folder),
                  .pageImages = !options.noPageImages,
                  .smartSorting = !options.noSort},
      .settings = {
          .parallel = options.parallel, .todaysPages = options.modern, .cookiesFile = cookiesFile}};
  taotu::JobSettings& settings = request.settings;
  settings.request = options.request;
  // The rate is the whole job's: its transfers share it.
  if (settings.request.maxBytesPerSecond > 0)
    settings.request.maxBytesPerSecond =
        std::max(1L, settings.request.maxBytesPerSecond / options.parallel);
  settings.dryRun = options.dryRun;
  settings.videos = !options.noVideo;

  // Every item's request, ready before the batch starts: items run side by side.
  std::vector<taotu::JobRequest> requests;
  for (const taotu::BatchItem& item : ledger.items()) {
    // A saved page's path or file address is kept as typed, as "https://" is.
    request.choices.address = taotu::addressAfterFocusOut(item.address);
    const bool todays = options.modern || taotu::namesSavedPage(request.choices.address);
    settings.retries = options.retries >= 0 ? options.retries : todays ? 2 : 0;
    requests.push_back(request);
  }
  taotu::BatchPresenter presenter(requests, console, report, ledger, pacing,
                                  options.downloadArchive);
  taotu::runBatch(requests, options.parallel, presenter);
  if (shop) {
    console.noteLine(taotu::textToUtf8(taotu::batchSummaryLine(ledger.tally())));
    if (options.json && out) {
      std::fputs((taotu::summaryJson(ledger.tally(), report.status()) + "\n").c_str(), out);
      std::fflush(out);
    }
  }
  return report.status();
}
