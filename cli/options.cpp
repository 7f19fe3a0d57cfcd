/*
 * Reads taotu-cli's command line into CliOptions with CLI11, taking further long options from a
 * config file parsed by ConfigLines and wrapping the help's descriptions with WrappingFormatter.
 * readOptions declares every option, scans argv for --no-config before parsing, parses, and turns
 * help, version, file and parse errors into exit statuses. After a good parse it demands an
 * address source, converts --limit-rate with parseRate and takes the CA file from the environment
 * when none was given. A returned status means exit with it; nullopt means run.
 */
#include "cli/options.h"

#include <langinfo.h>
#include <clocale>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "cli/exit_status.h"
#include "services/encoding.h"
#include "services/fetch_scheduler.h"

namespace taotu {
namespace {

const char* const version = "5.0";

// Drops spaces, tabs and CRs at both ends; an all-blank text gives an empty string. Example: "
// wait 2\r" gives "wait 2".
std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// The config file: one long option a line, "name = value" or "name value" (the value runs to
// the end of the line; one pair of double quotes around it is taken off), a flag by its name
// alone or with true/false, yes/no, on/off or 1/0; blank lines and lines starting with "#"
// are skipped. An option on several lines takes each line's value, where it takes several.
class ConfigLines final : public CLI::Config {
 public:
  // The options are never written out as a config file; this always returns an empty text.
  std::string to_config(const CLI::App*, bool, bool, std::string) const override { return {}; }

  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
    std::vector<CLI::ConfigItem> items;
    std::string line;
    // number counts every line from 1, skipped ones too, so an error names the file's own line.
    for (int number = 1; std::getline(input, line); ++number) {
      line = trimmed(line);
      if (line.empty() || line.front() == '#') continue;
      // The name ends at the first '=', space or tab; with none, the whole line is the name and
      // its value is empty. Example: "wait = 2" gives name "wait" and rest " = 2", trimmed to "=
      // 2".
      const size_t end = line.find_first_of("= \t");
      CLI::ConfigItem item;
      item.name = line.substr(0, end);
      std::string value = end == std::string::npos ? "" : trimmed(line.substr(end));
      // One leading '=' is dropped after trimming, so "wait = 2", "wait=2" and "wait 2" all give
      // "2".
      if (!value.empty() && value.front() == '=') value = trimmed(value.substr(1));
      // Quotes come off only when both ends have one; a lone quote stays in the value.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // A name written as "--wait" is taken as "wait".
      if (item.name.starts_with("--")) item.name = item.name.substr(2);
      // These name the config file, end the program or are the positional addresses, so setting
      // them here stops the parse with the offending line's number.
      for (const char* refused : {"address", "help", "version", "config", "no-config"})
        if (item.name == refused)
          throw CLI::ConfigError("line " + std::to_string(number) + ": " + item.name +
                                 " cannot be set in the config file");
      // An option on several lines is one option with several values.
      const auto same = std::find_if(items.begin(), items.end(), [&item](const auto& earlier) {
        return earlier.name == item.name;
      });
      // A later line of a name already seen adds its value to the first item, so a list option
      // such as input gathers every line's file while each name stays one item.
      if (same != items.end()) {
        same->inputs.push_back(flagValue(value));
        continue;
      }
      item.inputs = {flagValue(value)};
      items.push_back(std::move(item));
    }
    return items;
  }

 private:
  // An empty value means a flag named alone, so it becomes "true"; yes/on and no/off become
  // true/false, and anything else, 1/0 and true/false included, passes through unchanged.
  static std::string flagValue(const std::string& value) {
    if (value.empty() || value == "yes" || value == "on") return "true";
    if (value == "no" || value == "off") return "false";
    return value;
  }
};

// Descriptions wrapped at word breaks to fit 80 columns beside the option names. The help
// is GBK here, whose two-byte characters fill two columns, so bytes count as columns.
class WrappingFormatter final : public CLI::Formatter {
 public:
  // Width of the option-name column; descriptions fill the rest of a 79-column line.
  static constexpr size_t nameColumns = 30;
  WrappingFormatter() { column_width(nameColumns); }

  // Splits the description at single spaces and fills lines of at most 49 bytes (79 minus 30).
  // wrapped mirrors text byte for byte, a newline taking a space's place, so indices into text and
  // lineStart into wrapped line up. Example: a line holding 45 bytes and its space, then a 6-byte
  // word: end - lineStart is 52 > 49, so the word starts a new line. A word longer than 49 bytes
  // stays whole on its own line.
  std::string make_option_desc(const CLI::Option* option) const override {
    const std::string text = CLI::Formatter::make_option_desc(option);
    constexpr size_t width = 79 - nameColumns;
    std::string wrapped;
    size_t lineStart = 0;
    for (size_t at = 0; at < text.size();) {
      // find gives npos for the last word; min turns that into the text's end.
      const size_t end = std::min(text.find(' ', at), text.size());
      // at > lineStart means a word already sits on this line, so wrapped ends with the space
      // written after it.
      if (end - lineStart > width && at > lineStart) {
        wrapped.back() = '\n';  // the space before this word
        lineStart = wrapped.size();
      }
      wrapped += text.substr(at, end - at);
      if (end < text.size()) wrapped += ' ';
      at = end + 1;
    }
    return wrapped;
  }
};

// Printed after each usage error, so the user learns how to see the options.
std::string usageLine() {
  return "Usage: taotu-cli [OPTIONS] ADDRESS... (taotu-cli --help lists the options)\n";
}

const char* const footer =
    "Exit status: 0 every picture stored or already there; 1 an unreadable input\n"
    "(a batch file, a saved page, a cookies file, the save folder); 2 a wrong option\n"
    "or address; 3 an item page refused or not fetched; 4 a picture, description or\n"
    "style sheet that failed. Of several, the first in the order 3, 4, 2, 1.\n"
    "\n"
    "Options also come from $XDG_CONFIG_HOME/taotu/taotu-cli.conf (else\n"
    "~/.config/taotu/taotu-cli.conf): one long option a line, \"name = value\" or\n"
    "\"name value\", \"#\" starts a comment line; the command line wins. The proxy is\n"
    "also taken from http_proxy, https_proxy and no_proxy; the CA file from\n"
    "CURL_CA_BUNDLE or SSL_CERT_FILE. See taotu-cli(1).";

}  // namespace

// XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME's .config is used, and
// with neither set the result is an empty text.
std::string defaultConfigFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/taotu/taotu-cli.conf";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/taotu/taotu-cli.conf";
  return {};
}

// Bytes a second with an optional k/K or m/M suffix, for 1024 or 1048576, rounded to the nearest
// whole; 0 stands for anything unreadable. The text must start with a digit, which rules out
// signs, spaces and ".5"; a result under 1 or at least 1e12 also gives 0. Example: "1.5M" parses
// 1.5 with unit "M", then 1.5 × 1048576 = 1572864.
long parseRate(const std::string& text) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return 0;
  size_t used = 0;
  double rate = 0;
  try {
    rate = std::stod(text, &used);
  } catch (const std::exception&) {
    return 0;
  }
  const std::string unit = text.substr(used);
  if (unit == "k" || unit == "K") {
    rate *= 1024;
  } else if (unit == "m" || unit == "M") {
    rate *= 1024 * 1024;
  } else if (!unit.empty()) {
    // Any other suffix, such as "KB" or "200 K", makes the whole text unreadable.
    return 0;
  }
  return rate >= 1 && rate < 1e12 ? std::lround(rate) : 0;
}

std::string forTerminal(const std::string& text) {
  // Read from the environment's locale and put back at once: nothing else of the program
  // depends on it.
  std::string codeset;
  // When the environment's locale cannot be set, codeset stays empty and the text is converted to
  // UTF-8.
  if (std::setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  // GBK, GB2312 and GB18030 terminals read the program's own texts as they stand.
  return codeset.starts_with("GB") ? text : textToUtf8(text);
}

std::optional<int> readOptions(int argc, char** argv, CliOptions& options) {
  CLI::App app{
      "Downloads every picture of Taobao, Tmall and 1688 item pages, or single\n"
      "pictures, into the save folder; prints each picture address on standard output.",
      "taotu-cli"};
  app.formatter(std::make_shared<WrappingFormatter>());
  app.footer(footer);
  app.add_option("-o,-d,--save-folder,--destination", options.saveFolder,
                 "The save folder (default: the current folder)")
      ->option_text("DIR");
  app.add_flag("--no-page-images", options.noPageImages,
               "Skip the item page's own pictures and its description; fetch style-sheet "
               "pictures only");
  app.add_flag("--no-sort", options.noSort,
               "Save under the pictures' own names straight into the save folder, without a "
               "folder per item");
  // The upper bound is the fetch scheduler's maxTransfers.
  app.add_option("-j,--parallel", options.parallel,
                 "Pictures, descriptions and style sheets fetched at once (1 to 32, default 6); "
                 "1 fetches one after another")
      ->option_text("N")
      ->check(CLI::Range(1, maxTransfers));
  app.add_flag("--modern", options.modern,
               "Read item pages with the rules of today's pages (新版页面): every address form, "
               "full-size pictures each stored once, the browser's request");
  app.add_flag("--no-video", options.noVideo,
               "Leave out the item's videos, which today's pages otherwise store in 宝贝视频 "
               "(1.mp4, 2.mp4 …)");
  app.add_option("--cookies", options.cookies,
                 "A cookies.txt exported from the browser (Netscape format), sent with the "
                 "requests of today's pages where its domains match; implies --modern")
      ->option_text("FILE");
  // Each -i takes one file; without this the vector option would also take the addresses that
  // follow it.
  app.add_option("-i,--input", options.inputs,
                 "More addresses, one a line (blank lines and lines starting with # are skipped; "
                 "- reads standard input)")
      ->option_text("FILE")
      ->allow_extra_args(false);
  app.add_option("--items-from", options.itemsFrom,
                 "A listing page (a shop's item list, category or search, a marketplace's "
                 "search results; an address, file:// address or saved page) whose items are "
                 "downloaded, each once, after the addresses given; implies --modern")
      ->option_text("PAGE")
      ->allow_extra_args(false);
  app.add_option("--pages", options.pages,
                 "Follow each listing's next page up to this many pages (default 1)")
      ->option_text("N")
      ->check(CLI::Range(1, 1000));
  app.add_option("--download-archive", options.downloadArchive,
                 "Record in this file each item whose pictures are all stored or already "
                 "there, and skip the items it records without asking for their pages")
      ->option_text("FILE");
  app.add_option("--wait", options.wait,
                 "Wait this long between the item pages asked of one host (default 0)")
      ->option_text("SECONDS")
      ->check(CLI::Range(0.0, 3600.0));
  app.add_flag("--random-wait", options.randomWait,
               "Make each wait 0.5 to 1.5 times --wait, drawn afresh");
  // Kept so that --verbose can exclude it: giving both is a parse error, exit status 2.
  const auto quiet = app.add_flag("-q,--quiet", options.quiet,
                                  "Say nothing but errors: no addresses, progress or summary");
  app.add_flag("-v,--verbose", options.verbose,
               "One line on standard error for every picture, with its outcome")
      ->excludes(quiet);
  app.add_flag("--json", options.json,
               "One JSON object a line on standard output for every address, in place of the "
               "picture addresses");
  app.add_flag("-s,--dry-run", options.dryRun,
               "Fetch the pages, descriptions and style sheets, and say what would be stored "
               "under which name; write nothing");
  app.add_option("--retries", options.retries,
                 "Further tries of a fetch that got no answer, stalled, was cut off or met a "
                 "5xx status, after 0.5 s, 1 s, 2 s … (never for a 4xx; default 0, with "
                 "--modern 2)")
      ->option_text("N")
      ->check(CLI::Range(0, 20));
  app.add_option("--timeout", options.request.totalSeconds,
                 "Give up a fetch that takes longer than this (default 1800)")
      ->option_text("SECONDS")
      ->check(CLI::Range(1L, 86400L));
  app.add_option("--connect-timeout", options.request.connectSeconds,
                 "Give up a connection not made within this (default 30)")
      ->option_text("SECONDS")
      ->check(CLI::Range(1L, 3600L));
  app.add_option("--proxy", options.request.proxy,
                 "Fetch through this proxy (http://, https://, socks5h:// …; default: the "
                 "environment's http_proxy, https_proxy)")
      ->option_text("URL");
  app.add_option("--user-agent", options.request.userAgent,
                 "Send this agent text in place of the program's own")
      ->option_text("TEXT");
  // Taken as text, checked by parseRate's validator and converted only after the parse.
  std::string rate;
  app.add_option("--limit-rate", rate,
                 "Fetch at most this many bytes a second for the whole job, K or M for 1024 or "
                 "1048576 (200K, 1.5M)")
      ->option_text("RATE")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // An empty text accepts the value; any other text is the error CLI11 shows.
            return parseRate(text) > 0 ? std::string() : "not a rate: " + text;
          },
          "RATE"));
  app.add_option("--cacert", options.request.caFile,
                 "Check servers against the certificates in this PEM file (default: "
                 "CURL_CA_BUNDLE, SSL_CERT_FILE, else the system's)")
      ->option_text("FILE");
  app.add_option("address", options.addresses,
                 "Item page or picture addresses, or saved pages, downloaded in order");
  app.set_version_flag("--version", std::string("taotu-cli ") + version);

  // The config file, unless the command line says otherwise.
  bool noConfig = false;
  // Scanned before parsing because set_config below needs its default file now; the scan stops at
  // "--", after which every argument is an address.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
    if (std::string_view(argv[i]) == "--no-config") noConfig = true;
  // Declared too, so that parsing accepts the flag the scan already read.
  app.add_flag("--no-config", noConfig, "Read no config file");
  app.config_formatter(std::make_shared<ConfigLines>());
  // A config name that matches no option is an error rather than ignored.
  app.allow_config_extras(CLI::config_extras_mode::error);
  // With --no-config, or no path from defaultConfigFile, the default file is an empty text.
  app.set_config("--config", noConfig ? "" : defaultConfigFile(),
                 "Read options from this file in place of the usual one")
      ->option_text("FILE");

  // The narrower CLI11 errors come before ParseError, which they derive from; otherwise help,
  // version and an unreadable config file would all exit as usage errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The help goes through forTerminal and counts as success.
    std::cout << forTerminal(app.help());
    return exitStatus::ok;
  } catch (const CLI::CallForVersion& success) {
    // app.exit prints the version text and returns its exit code.
    return app.exit(success);
  } catch (const CLI::FileError& error) {
    std::cerr << "taotu-cli: " << error.what() << "\n";
    // An unreadable config file exits as an unreadable input, status 1, without the usage line.
    return exitStatus::unreadable;
  } catch (const CLI::ParseError& error) {
    std::cerr << "taotu-cli: " << error.what() << "\n" << usageLine();
    return exitStatus::usage;
  }
  // Checked after parsing so that --input or --items-from from the config file also count;
  // addresses themselves cannot come from it.
  if (options.inputs.empty() && options.addresses.empty() && options.itemsFrom.empty()) {
    std::cerr << "taotu-cli: no address given\n" << usageLine();
    return exitStatus::usage;
  }
  // The validator has already accepted the text, so parseRate gives more than 0 here.
  if (!rate.empty()) options.request.maxBytesPerSecond = parseRate(rate);
  // CURL_CA_BUNDLE is tried before SSL_CERT_FILE; a variable that is set but empty is passed over.
  if (options.request.caFile.empty())
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
      if (const char* file = std::getenv(name); file && *file) {
        options.request.caFile = file;
        break;
      }
  return std::nullopt;
}

}  // namespace taotu
