// taotu-cli: the download button pressed once for every address given, one job after the
// other, with the image-URL log on standard output so that it can be piped.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/console_form.h"
#include "engine/dispatch.h"
#include "engine/refusal.h"
#include "services/encoding.h"
#include "services/fetch_scheduler.h"
#include "services/http_fetch.h"

namespace {

constexpr int refused = 2;
constexpr int unreadable = 1;
// The marketplace answered an item page with a login, a check or a denial (or not at all).
constexpr int pageRefused = 3;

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
  std::string saveFolder;
  bool noPageImages = false;
  bool noSort = false;
  int parallel = taotu::usualParallel;
  bool todays = false;
  std::string cookies;
  std::vector<std::string> inputs;
  std::vector<std::string> addresses;

  CLI::App app{
      "Downloads every picture of Taobao, Tmall and 1688 item pages, or single "
      "pictures, into the save folder; prints each picture address on standard output.",
      "taotu-cli"};
  app.add_option("-o,--save-folder", saveFolder, "The save folder (default: the current folder)")
      ->option_text("DIR");
  app.add_flag("--no-page-images", noPageImages,
               "Skip the item page's own pictures and its description; fetch style-sheet "
               "pictures only");
  app.add_flag("--no-sort", noSort,
               "Save under the pictures' own names straight into the save folder, without a "
               "folder per item");
  app.add_option("-j,--parallel", parallel,
                 "Pictures, descriptions and style sheets fetched at once (1 to 32, default 6); "
                 "1 fetches one after another")
      ->option_text("N")
      ->check(CLI::Range(1, taotu::maxTransfers));
  app.add_flag("--modern", todays,
               "Read item pages with the rules of today's pages (新版页面): every address form, "
               "full-size pictures each stored once, the browser's request");
  app.add_option("--cookies", cookies,
                 "A cookies.txt exported from the browser (Netscape format), sent with the "
                 "requests of today's pages where its domains match; implies --modern")
      ->option_text("FILE");
  app.add_option("-i,--input", inputs,
                 "More addresses, one a line (blank lines and lines starting with # are skipped; "
                 "- reads standard input)")
      ->option_text("FILE")
      ->allow_extra_args(false);
  app.add_option("address", addresses, "Item page or picture addresses, downloaded in order");
  app.set_version_flag("--version", "5.0");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& success) {
    return app.exit(success);
  } catch (const CLI::ParseError& error) {
    std::cerr << "taotu-cli: " << error.what() << "\n\n" << app.help();
    return refused;
  }

  // A session that does not serve is said at once, not found out after a batch of refusals.
  const taotu::Text cookiesFile = taotu::utf8ToText(cookies);
  if (!cookies.empty()) {
    todays = true;
    const taotu::CookiesCheck check = taotu::checkCookiesFile(cookiesFile);
    if (check.outcome != taotu::CookiesCheck::Outcome::Ok) {
      std::cerr << "taotu-cli: " << taotu::textToUtf8(taotu::cookiesFileMessage(check, cookiesFile))
                << "\n";
      return unreadable;
    }
  }

  for (const std::string& input : inputs) {
    if (!readAddresses(input, addresses)) {
      std::cerr << "taotu-cli: cannot read " << input << "\n";
      return unreadable;
    }
  }
  if (addresses.empty() && inputs.empty()) {
    std::cerr << "taotu-cli: no address given\n\n" << app.help();
    return refused;
  }

  // The engine writes nothing into a save folder that is missing and says nothing about it:
  // make it here so that a mistyped -o does not lose a whole batch.
  const std::string folder = absoluteFolder(saveFolder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) {
    std::cerr << "taotu-cli: cannot create the save folder " << folder << "\n";
    return unreadable;
  }

  taotu::ConsoleForm form(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
  form.put(taotu::Control::SaveFolderBox, taotu::utf8ToText(folder));
  form.tick(taotu::Control::PageImagesOption, !noPageImages);
  form.tick(taotu::Control::SmartSortingOption, !noSort);
  form.tick(taotu::Control::TodaysPagesOption, todays);

  taotu::Platform platform;
  platform.showMessageBox = [&form](const taotu::Text& message) { form.showMessage(message); };
  // One job at a time: the next address waits until this one has run to its end.
  platform.startWorker = [](std::function<void()> job) { std::thread(std::move(job)).join(); };

  // The message of a job that stopped early reaches standard error through the message box.
  bool anyRefused = false, anyPageRefused = false, anyUnreadable = false;
  taotu::JobSettings settings{.parallel = parallel, .cookiesFile = cookiesFile};
  settings.stopped = [&](taotu::JobStop stop, const taotu::Text&) {
    const bool page = stop == taotu::JobStop::Refused || stop == taotu::JobStop::NoItemPictures;
    (page ? anyPageRefused : anyUnreadable) = true;
  };

  taotu::openHttpAgent();
  for (const std::string& address : addresses) {
    // A saved page's path or file address is kept as typed, as "https://" is.
    form.put(taotu::Control::ItemUrlBox, taotu::addressAfterFocusOut(taotu::utf8ToText(address)));
    if (taotu::dispatchDownload(form, platform, settings) == taotu::JobKind::None)
      anyRefused = true;
    form.endJob();
  }
  return anyPageRefused ? pageRefused : anyRefused ? refused : anyUnreadable ? unreadable : 0;
}
