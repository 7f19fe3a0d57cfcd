// taotu-cli's options: the command line over the config file, read into one value, with the
// help text shown in the terminal's own character set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/job_settings.h"

namespace taotu {

struct CliOptions {
  std::string saveFolder;
  bool noPageImages = false;
  bool noSort = false;
  int parallel = usualParallel;
  bool modern = false;
  bool noVideo = false;
  std::string cookies;
  std::vector<std::string> inputs;
  std::vector<std::string> addresses;
  // A whole shop: listing pages whose items are downloaded, the pages of each to follow, the
  // archive of items done, and the wait between one host's item pages.
  std::vector<std::string> itemsFrom;
  int pages = 1;
  std::string downloadArchive;
  double wait = 0;
  bool randomWait = false;

  bool quiet = false;
  bool verbose = false;
  bool json = false;
  bool dryRun = false;
  int retries = -1;      // -1: the mode's own (0 with the original rules, 2 with today's)
  RequestShape request;  // agent, proxy, CA file, rate (for the whole job), limits
};

// Reads the options; gives the exit status when the program ends here (help, version, a
// wrong option or config file), having said so on out or err.
std::optional<int> readOptions(int argc, char** argv, CliOptions& options);

// The config file read when none is named: $XDG_CONFIG_HOME/taotu/taotu-cli.conf, else
// ~/.config/taotu/taotu-cli.conf; empty when neither variable is set.
std::string defaultConfigFile();

// "512", "200K", "1.5M" (bytes a second, K and M of 1024); 0 when the text is no rate.
long parseRate(const std::string& text);

// Help or an error in the terminal's character set: GBK where the locale's is, else UTF-8.
// The text is the program's own (GBK literals among ASCII).
std::string forTerminal(const std::string& text);

}  // namespace taotu
