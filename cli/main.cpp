// taotu-cli: the download button pressed once for every address given, one job after the
// other, with the image-URL log on standard output so that it can be piped.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/console_form.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/run_report.h"
#include "cli/shop_batch.h"
#include "engine/dispatch.h"
#include "engine/refusal.h"
#include "engine/saved_page.h"
#include "engine/shop/batch_run.h"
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
  taotu::ConsoleForm form(addressesOut ? stdout : nullptr, stderr, terminal, options.quiet);
  form.put(taotu::Control::SaveFolderBox, taotu::utf8ToText(folder));
  form.tick(taotu::Control::PageImagesOption, !options.noPageImages);
  form.tick(taotu::Control::SmartSortingOption, !options.noSort);
  form.tick(taotu::Control::TodaysPagesOption, options.modern);

  taotu::openHttpAgent();
  taotu::BatchItems batch = taotu::batchItems(addresses, options);
  for (const std::string& line : batch.notes) form.noteLine(line);
  for (const std::string& line : batch.errors) form.errorLine("taotu-cli: " + line);
  taotu::HostPacing pacing({.waitSeconds = options.wait, .random = options.randomWait},
                           taotu::realWaitClock());
  // A batch of a shop (with listings or an archive) stops asking a host that refused, and
  // closes with its tally; a batch of addresses goes on as it always has.
  const bool shop = !options.itemsFrom.empty() || archive;
  taotu::BatchLedger ledger(std::move(batch.items), archive.get(), shop);

  taotu::RunReport report(form, out,
                          {.verbose = options.verbose,
                           .json = options.json,
                           .dryRun = options.dryRun,
                           .items = static_cast<int>(ledger.items().size()),
                           .saveFolder = folder});
  report.mark(batch.status);

  taotu::Platform platform;
  platform.showMessageBox = [&form](const taotu::Text& message) { form.showMessage(message); };
  // One job at a time: the next address waits until this one has run to its end.
  platform.startWorker = [](std::function<void()> job) { std::thread(std::move(job)).join(); };

  taotu::JobSettings settings{.parallel = options.parallel, .cookiesFile = cookiesFile};
  settings.request = options.request;
  // The rate is the whole job's: its transfers share it.
  if (settings.request.maxBytesPerSecond > 0)
    settings.request.maxBytesPerSecond =
        std::max(1L, settings.request.maxBytesPerSecond / options.parallel);
  settings.dryRun = options.dryRun;
  // The message of a job that stopped early reaches standard error through the message box.
  bool hostRefused = false;
  settings.stopped = [&report, &hostRefused](taotu::JobStop stop, const taotu::Text& message) {
    report.stopped(stop, message);
    hostRefused = taotu::isHostRefusal(stop, message);
  };
  settings.ended = [&form](const taotu::JobTally& tally) {
    if (tally.noItemPicture)
      form.showMessage("宝贝页面中没有找到图片：这可能是新版的宝贝页面，请加上 --modern 再试");
  };

  taotu::BatchRunHooks hooks;
  // Skipped before its page is asked for: the archive holds it, or its host has refused.
  hooks.skipped = [&](size_t i, taotu::ItemEnd why) {
    const taotu::BatchItem& item = ledger.items()[i];
    report.skipped(taotu::textToUtf8(item.address), item.key, why);
  };
  hooks.run = [&](size_t i) {
    const taotu::BatchItem& item = ledger.items()[i];
    hostRefused = false;
    // A saved page's path or file address is kept as typed, as "https://" is.
    const taotu::Text address = taotu::addressAfterFocusOut(item.address);
    form.put(taotu::Control::ItemUrlBox, address);
    const bool todays = options.modern || taotu::namesSavedPage(address);
    settings.retries = options.retries >= 0 ? options.retries : todays ? 2 : 0;
    settings.report = report.begin(static_cast<int>(i) + 1, taotu::textToUtf8(item.address));
    report.started(todays ? "todays" : "original");
    switch (taotu::dispatchDownload(form, platform, settings)) {
      case taotu::JobKind::None:
        report.started("");
        report.refused();
        break;
      case taotu::JobKind::SingleImage:
        report.started("picture");
        break;
      case taotu::JobKind::Page:
        break;
    }
    form.endJob();
    report.end();
    return hostRefused                ? taotu::ItemEnd::Refused
           : report.itemStatus() == 0 ? taotu::ItemEnd::Done
                                      : taotu::ItemEnd::Failed;
  };
  hooks.heard = [&](size_t, const taotu::BatchLedger::Heard& heard) {
    if (!heard.recorded)
      form.errorLine("taotu-cli: cannot write to the download archive " + options.downloadArchive);
    if (heard.hostStopped)
      form.errorLine("taotu-cli: " + taotu::hostStoppedLine(heard, options.downloadArchive));
  };
  taotu::runBatch(ledger, pacing, hooks);
  if (shop) {
    form.noteLine(taotu::textToUtf8(taotu::batchSummaryLine(ledger.tally())));
    if (options.json && out) {
      std::fputs((taotu::summaryJson(ledger.tally(), report.status()) + "\n").c_str(), out);
      std::fflush(out);
    }
  }
  return report.status();
}
