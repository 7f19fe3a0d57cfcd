// A job of today's pages against a server that speaks HTTP/2 over TLS: the same tree and
// "详情.html" at one transfer and at sixteen, every request a stream of one connection.
#include <gtest/gtest.h>

#include "services/encoding.h"
#include "tests/engine/todays_harness.h"
#include "tests/support/http2_server.h"

namespace taotu::test {
namespace {

TEST(Http2Job, TheSameTreeAtOneTransferAndAtSixteenOverOneConnection) {
  const Era era = eras().front();
  Http2Server server([&](const std::string& origin) { return eraFiles(era, origin); });
  if (!server.listening()) GTEST_SKIP() << "nghttpd or openssl is not available";
  std::map<Text, std::string> trees[2];
  int streams = 0;
  for (const int parallel : {1, 16}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    TempFolder save;
    RecordingForm form;
    form.tick(Control::PageImagesOption, true);
    form.tick(Control::SmartSortingOption, true);
    JobSettings settings{.parallel = parallel, .todaysPages = true};
    settings.request.caFile = server.cert();
    runPageJob(prepare(form, server.origin() + era.page.target, save), settings);
    trees[parallel == 16] = savedTree(save.path());
    const auto [sessions, total] = server.sessionsAndStreams();
    EXPECT_EQ(sessions, parallel == 1 ? 1 : 2);
    EXPECT_GT(total - streams, 10);
    streams = total;
  }
  EXPECT_GT(trees[0].size(), 8u);
  EXPECT_EQ(trees[1], trees[0]);
}

}  // namespace
}  // namespace taotu::test
