// How a fetch says it ended, the words a failure is told in, and which failures are worth
// another try.
#include <gtest/gtest.h>

#include <string>

#include "services/http_fetch.h"
#include "services/retry.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

using test::Reply;
using test::TestServer;

class FetchEndTest : public ::testing::Test {
 protected:
  // The limits are process-wide, so each test saves them and sets small ones: the 2500 ms stall of
  // /slow.jpg passes the 1 s stall limit, and the 200 bytes of /big.jpg pass the 64-byte cap.
  void SetUp() override {
    saved_ = fetchLimits();
    setFetchLimits({.connectSeconds = 2, .stallSeconds = 1, .maxBodyBytes = 64});
  }
  // Putting back the saved limits keeps these small ones from reaching later tests.
  void TearDown() override { setFetchLimits(saved_); }
  FetchLimits saved_;
};

TEST_F(FetchEndTest, EachWayAFetchEndsIsToldAndRetriedOrNot) {
  TestServer server;
  server.on("/ok.jpg", {.body = "whole"});
  server.on("/gone.jpg", {.status = 404, .body = "gone"});
  server.on("/busy.jpg", {.status = 503, .body = "busy"});
  server.on("/cut.jpg", {.body = "a picture cut short", .dropAfter = 4});
  server.on("/slow.jpg", {.body = "late", .stallMillis = 2500});
  server.on("/big.jpg", {.body = std::string(200, 'x')});
  // A redirect to a file address is expected to end as NotSent, like the ftp address below.
  server.redirect("/file.jpg", "file:///etc/passwd");
  const struct {
    std::string address;
    FetchEnd end;
    std::string failure;
    bool retried;
  } cases[] = {
      {server.url("/ok.jpg"), FetchEnd::Whole, "", false},
      {server.url("/gone.jpg"), FetchEnd::Whole, "HTTP 404", false},
      {server.url("/busy.jpg"), FetchEnd::Whole, "HTTP 503", true},
      {server.url("/cut.jpg"), FetchEnd::Cut, "cut off", true},
      {server.url("/slow.jpg"), FetchEnd::Stalled, "stalled", true},
      {server.url("/big.jpg"), FetchEnd::TooLarge, "too large", false},
      {server.url("/file.jpg"), FetchEnd::NotSent, "not fetched", false},
      {"http://127.0.0.1:1/a.jpg", FetchEnd::NoAnswer, "no answer", true},  // nobody listens
      {"ftp://127.0.0.1/a.jpg", FetchEnd::NotSent, "not fetched", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const FetchAnswer answer = fetchAnswer(c.address);
    EXPECT_EQ(answer.end, c.end);
    EXPECT_EQ(fetchFailure(answer), c.failure);
    // Retried only if not fetched and worth retrying: a 404 ends Whole and is not retried, while a
    // 503 also ends Whole but is.
    EXPECT_EQ(!isFetched(answer) && worthRetrying(answer), c.retried);
  }
}

TEST(Retries, ATryIsRepeatedOnlyWhileItIsWorthIt) {
  int tries = 0;
  // Answers 503 on the first two calls and 200 from the third on; tries counts the calls.
  const FetchFunction busyTwice = [&tries](const Text&, FetchKind) {
    FetchAnswer answer;
    answer.complete = true;
    answer.end = FetchEnd::Whole;
    answer.status = ++tries <= 2 ? 503 : 200;
    return answer;
  };
  // The count given to withRetries is the tries after the first: 5 reaches 200 on try 3, 1 stops
  // after two 503s, 0 makes a single try.
  EXPECT_EQ(withRetries(busyTwice, 5)("a", FetchKind::Picture).status, 200);
  EXPECT_EQ(tries, 3);
  tries = 0;
  EXPECT_EQ(withRetries(busyTwice, 1)("a", FetchKind::Picture).status, 503);
  EXPECT_EQ(tries, 2);
  tries = 0;
  EXPECT_EQ(withRetries(busyTwice, 0)("a", FetchKind::Picture).status, 503);
  EXPECT_EQ(tries, 1);
  // Pauses double from 500 ms, but the ninth is 8000 ms rather than 128000, so the growth stops
  // there.
  EXPECT_EQ(retryPause(1).count(), 500);
  EXPECT_EQ(retryPause(2).count(), 1000);
  EXPECT_EQ(retryPause(9).count(), 8000);
}

}  // namespace
}  // namespace taotu
