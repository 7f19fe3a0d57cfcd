// One job of today's pages as taotu-cli --modern runs it, trusting a test server's CA: what the
// latency benchmark runs over HTTP/2 with a throw-away certificate.
// Usage: todays_job CA_FILE PARALLEL SAVE_FOLDER ADDRESS
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "cli/console_form.h"
#include "engine/page_job.h"
#include "services/encoding.h"
#include "services/http_fetch.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: todays_job CA_FILE PARALLEL SAVE_FOLDER ADDRESS\n";
    return 2;
  }
  taotu::ConsoleForm form(stdout, stderr, false);
  form.put(taotu::Control::SaveFolderBox, taotu::utf8ToText(argv[3]));
  form.put(taotu::Control::ItemUrlBox, taotu::utf8ToText(argv[4]));
  form.tick(taotu::Control::PageImagesOption, true);
  form.tick(taotu::Control::SmartSortingOption, true);
  const taotu::JobSettings settings{
      .parallel = std::atoi(argv[2]), .todaysPages = true, .request = {.caFile = argv[1]}};
  taotu::openHttpAgent();
  std::thread([&] { taotu::pageJob(form, settings); }).join();
  form.endJob();
  return 0;
}
