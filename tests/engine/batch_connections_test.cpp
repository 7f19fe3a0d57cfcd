// A batch of today's items shares one set of connections: side by side, its items open at
// most one connection per transfer to a host, over HTTP/1.1 and over HTTP/2 alike, and save
// the tree they save one at a time.
#include <gtest/gtest.h>

#include "engine/batch.h"
#include "tests/engine/todays_harness.h"
#include "tests/support/http2_server.h"
#include "tests/support/recording_events.h"

namespace taotu::test {
namespace {

const std::vector<std::string> itemTargets = {"/item.htm?id=1", "/item.htm?id=2", "/item.htm?id=3",
                                              "/item.htm?id=4", "/item.htm?id=5", "/item.htm?id=6"};

// The tree the batch of today's rules saves with the origin written "{{ORIGIN}}".
std::map<Text, std::string> runTodaysBatch(const std::string& origin, int transfers,
                                           const std::string& caFile = {}) {
  TempFolder save;
  std::vector<JobRequest> requests;
  for (const std::string& target : itemTargets) {
    JobRequest request{.choices = {.address = origin + target, .saveFolder = save.text()},
                       .settings = {.todaysPages = true}};
    request.settings.request.caFile = caFile;
    requests.push_back(request);
  }
  SilentBatch batch(requests.size());
  runBatch(requests, transfers, batch);
  std::map<Text, std::string> tree = savedTree(save.path());
  for (auto& [name, bytes] : tree) bytes = replaceAll(bytes, origin, "{{ORIGIN}}");
  return tree;
}

TEST(BatchConnections, TodaysItemsKeepAtMostOneHttp11ConnectionPerTransfer) {
  Site site;
  site.serveItem(itemTargets);
  site.server.keepWhenAsked();
  std::map<Text, std::string> oneAtATime;
  for (const int transfers : {1, 6, 16}) {
    SCOPED_TRACE("transfers: " + std::to_string(transfers));
    const int connections = site.server.connections();
    const int requested = site.server.total();
    const std::map<Text, std::string> tree = runTodaysBatch(site.origin(), transfers);
    EXPECT_GT(site.server.total() - requested, 60);
    EXPECT_GE(site.server.connections() - connections, 1);
    EXPECT_LE(site.server.connections() - connections, transfers);
    if (transfers == 1) oneAtATime = tree;
    EXPECT_GT(tree.size(), 40u);
    EXPECT_EQ(tree, oneAtATime);
  }
}

// The HTTP/2 server ignores a target's query, so every item address below is the era's page.
TEST(BatchConnections, TodaysItemsKeepAtMostOneHttp2ConnectionPerTransfer) {
  const Era era = eras().front();
  Http2Server server([&](const std::string& origin) { return eraFiles(era, origin); });
  if (!server.listening()) GTEST_SKIP() << "nghttpd or openssl is not available";
  std::map<Text, std::string> oneAtATime;
  int sessions = 0;
  int streams = 0;
  for (const int transfers : {1, 6, 16}) {
    SCOPED_TRACE("transfers: " + std::to_string(transfers));
    const std::map<Text, std::string> tree =
        runTodaysBatch(server.origin(), transfers, server.cert());
    const auto [nowSessions, nowStreams] = server.sessionsAndStreams();
    EXPECT_GT(nowStreams - streams, 60);
    EXPECT_GE(nowSessions - sessions, 1);
    EXPECT_LE(nowSessions - sessions, transfers);
    sessions = nowSessions;
    streams = nowStreams;
    if (transfers == 1) oneAtATime = tree;
    EXPECT_GT(tree.size(), 40u);
    EXPECT_EQ(tree, oneAtATime);
  }
}

}  // namespace
}  // namespace taotu::test
