// Runs in a program of its own, so that no other fetch has opened the agent before it.
#include <gtest/gtest.h>

#include "services/http_fetch.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

TEST(FreshProcess, AnEmptyAddressTouchesNothing) {
  test::TestServer server;
  ASSERT_FALSE(httpAgentOpened());
  const FetchAnswer answer = fetchAnswer("");
  EXPECT_TRUE(answer.body.empty());
  EXPECT_FALSE(answer.complete);
  EXPECT_TRUE(fetchUrl("").empty());
  EXPECT_FALSE(httpAgentOpened());
  EXPECT_EQ(server.total(), 0);

  // The first real fetch opens it, and it stays open.
  fetchUrl(server.url("/x"));
  EXPECT_TRUE(httpAgentOpened());
  EXPECT_EQ(server.total(), 1);
  fetchUrl("");
  EXPECT_TRUE(httpAgentOpened());
}

}  // namespace
}  // namespace taotu
