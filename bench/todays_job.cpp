// One job of today's pages as taotu-cli --modern runs it, trusting a test server's CA: what the
// latency benchmark runs over HTTP/2 with a throw-away certificate.
// Usage: todays_job CA_FILE PARALLEL SAVE_FOLDER ADDRESS
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "engine/page_job.h"
#include "services/encoding.h"
#include "services/http_fetch.h"

namespace {

// The image-URL log's addresses on standard output, as taotu-cli prints them.
class AddressLog final : public taotu::JobEvents {
 public:
  void pictureTaken(const taotu::Text& loggedAddress) override {
    std::printf("%s\n", taotu::textToUtf8(loggedAddress).c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: todays_job CA_FILE PARALLEL SAVE_FOLDER ADDRESS\n";
    return 2;
  }
  taotu::JobRequest request{
      .choices = {.address = taotu::utf8ToText(argv[4]), .saveFolder = taotu::utf8ToText(argv[3])},
      .settings = {.parallel = std::atoi(argv[2]), .todaysPages = true}};
  request.settings.request.caFile = argv[1];
  taotu::openHttpAgent();
  AddressLog log;
  taotu::itemPageJob(request, log);
  return 0;
}
