// The original rules' job asks the server to keep its connection. Against a server that keeps
// one only when asked, as a web server does for HTTP/1.0, a whole job opens at most one
// connection per transfer; each request is today's with that one header more; and a server
// that drops a request on a kept connection, or closes it, costs a new connection, never a
// picture. A batch of such items keeps the same connections from item to item.
#include <gtest/gtest.h>

#include <functional>

#include "engine/batch.h"
#include "tests/engine/job_harness.h"
#include "tests/support/recording_events.h"

namespace taotu::test {
namespace {

const char* const itemTarget = "/item.htm?id=5201314";

struct JobRun {
  std::map<Text, std::string> tree;  // the server's origin in any file as "{{ORIGIN}}"
  int connections = 0;
  int requests = 0;
};

JobRun runItem(Site& site, int parallel) {
  TempFolder save;
  RecordingForm form;
  form.tick(Control::PageImagesOption, true);
  form.tick(Control::SmartSortingOption, true);
  const int connections = site.server.connections();
  const int requests = site.server.total();
  runPageJob(prepare(form, site.server.url(itemTarget), save), JobSettings{.parallel = parallel});
  JobRun run{savedTree(save.path()), site.server.connections() - connections,
             site.server.total() - requests};
  for (auto& [name, bytes] : run.tree) bytes = replaceAll(bytes, site.origin(), "{{ORIGIN}}");
  return run;
}

// What the job saves from a server that keeps nothing, as every server did for it before.
const std::map<Text, std::string>& unkeptTree() {
  static const std::map<Text, std::string> tree = [] {
    Site site;
    site.serveItem({itemTarget});
    return runItem(site, 1).tree;
  }();
  return tree;
}

TEST(KeptConnectionJob, AtMostOneConnectionForEachTransfer) {
  for (const int parallel : {1, 6, 16}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    Site site;
    site.serveItem({itemTarget});
    site.server.keepWhenAsked();
    const JobRun run = runItem(site, parallel);
    EXPECT_EQ(run.tree, unkeptTree());
    EXPECT_GT(run.requests, 20);
    EXPECT_LE(run.connections, parallel);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(site.server.port());
    for (const Request& request : site.server.requests()) {
      EXPECT_EQ(request.line, "GET " + request.target() + " HTTP/1.0");
      EXPECT_EQ(request.headers,
                (std::vector<std::string>{host,
                                          "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; "
                                          "Windows NT 5.0)",
                                          "Accept: */*", "Connection: keep-alive"}));
    }
  }
}

TEST(KeptConnectionJob, AServerThatDropsOrClosesCostsAConnectionNotAPicture) {
  const std::string picture = "/img/main2.jpg";
  struct Case {
    const char* name;
    Reply reply;  // the picture's answer on a server that keeps connections when asked
    bool keepWhenAsked;
    int parallel;
    int connections;  // -1: one per request
    int pictureRequests;
  };
  const Case cases[] = {
      // The item page came first on the connection: the picture's request is the second.
      {"drops the request on a kept connection",
       {.body = pictureBytes(picture), .dropWhenReused = true},
       true,
       1,
       2,
       2},
      {"closes after the picture",
       {.body = pictureBytes(picture), .keepAlive = true, .closeAfter = true},
       true,
       1,
       2,
       1},
      {"keeps nothing", {.body = pictureBytes(picture)}, false, 6, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    site.serveItem({itemTarget});
    site.server.on(picture, c.reply);
    if (c.keepWhenAsked) site.server.keepWhenAsked();
    const JobRun run = runItem(site, c.parallel);
    EXPECT_EQ(run.tree, unkeptTree());
    EXPECT_EQ(run.connections, c.connections < 0 ? run.requests : c.connections);
    EXPECT_EQ(site.server.count(picture), c.pictureRequests);
  }
}

TEST(KeptConnectionBatch, AtMostOneConnectionForEachTransferOfTheWholeBatch) {
  Site site;
  const std::vector<std::string> targets = {"/item.htm?id=1", "/item.htm?id=2", "/item.htm?id=3",
                                            "/item.htm?id=4", "/item.htm?id=5", "/item.htm?id=6"};
  site.serveItem(targets);
  site.server.keepWhenAsked();
  for (const int transfers : {1, 6, 16}) {
    SCOPED_TRACE("transfers: " + std::to_string(transfers));
    TempFolder save;
    std::vector<JobRequest> requests;
    for (const std::string& target : targets)
      requests.push_back(
          {.choices = {.address = site.server.url(target), .saveFolder = save.text()}});
    SilentBatch batch(requests.size());
    const int connections = site.server.connections();
    const int requested = site.server.total();
    runBatch(requests, transfers, batch);
    EXPECT_GT(site.server.total() - requested, 100);
    EXPECT_LE(site.server.connections() - connections, transfers);
  }
}

}  // namespace
}  // namespace taotu::test
