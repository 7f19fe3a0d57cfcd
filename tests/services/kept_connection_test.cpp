// Today's request asking to keep its connection: the same request with one header more, one
// connection for every fetch on a thread while the server keeps it, and a new one once the
// server has closed it, whenever it closes; a thread that ends leaves it to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/http_fetch.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

using test::Reply;
using test::Request;
using test::TestServer;

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

const RequestOptions& kept() {
  static const RequestOptions options(RequestShape{.keepConnection = true});
  return options;
}

TEST(KeptConnection, TheRequestKeepsItsShapeWithOneHeaderMore) {
  TestServer server;
  server.on("/a.jpg", {.body = "a", .keepAlive = true});
  server.on("/b.htm", {.body = "b", .keepAlive = true});
  EXPECT_EQ(asString(fetchAnswer(server.url("/a.jpg"), kept(), FetchKind::Picture).body), "a");
  EXPECT_EQ(asString(fetchAnswer(server.url("/b.htm"), kept(), FetchKind::Document).body), "b");
  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
  for (const Request& request : requests) {
    EXPECT_EQ(request.line, "GET " + request.target() + " HTTP/1.0");
    EXPECT_EQ(request.headers,
              (std::vector<std::string>{host,
                                        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; "
                                        "Windows NT 5.0)",
                                        "Accept: */*", "Connection: keep-alive"}));
  }
  EXPECT_EQ(server.connections(), 1);
}

TEST(KeptConnection, ANewConnectionOnceTheServerHasClosedIt) {
  struct Case {
    const char* name;
    Reply second;
    int connections;
  };
  const Case cases[] = {
      {"kept", {.body = "2", .keepAlive = true}, 1},
      // The server says it will close (an HTTP/1.0 answer without keep-alive).
      {"closed by the answer", {.body = "2"}, 2},
      // It said it would keep it, and closed it after the answer.
      {"closed after the answer", {.body = "2", .keepAlive = true, .closeAfter = true}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    server.on("/1", {.body = "1", .keepAlive = true});
    server.on("/2", c.second);
    server.on("/3", {.body = "3", .keepAlive = true});
    for (const char* target : {"/1", "/2", "/3"})
      EXPECT_TRUE(isFetched(fetchAnswer(server.url(target), kept(), FetchKind::Picture)));
    EXPECT_EQ(server.connections(), c.connections);
    EXPECT_EQ(server.total(), 3);
  }
}

TEST(KeptConnection, ARequestTheServerDropsOnAKeptConnectionIsSentOnceMoreOnANewOne) {
  TestServer server;
  server.on("/1", {.body = "1", .keepAlive = true});
  server.on("/2", {.body = "2", .keepAlive = true, .dropWhenReused = true});
  EXPECT_TRUE(isFetched(fetchAnswer(server.url("/1"), kept(), FetchKind::Picture)));
  const FetchAnswer second = fetchAnswer(server.url("/2"), kept(), FetchKind::Picture);
  EXPECT_TRUE(isFetched(second));
  EXPECT_EQ(asString(second.body), "2");
  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].connection, 1);
  EXPECT_EQ(requests[2].target(), "/2");
  EXPECT_EQ(requests[2].connection, 2);
}

// Jobs one after another, each on a thread of its own, as a batch runs them at one transfer.
TEST(KeptConnection, AThreadThatEndsLeavesItsConnectionToTheNext) {
  TestServer server;
  server.on("/k", {.body = "k", .keepAlive = true});
  for (int i = 0; i < 3; ++i)
    std::thread([&] {
      EXPECT_TRUE(isFetched(fetchAnswer(server.url("/k"), kept(), FetchKind::Picture)));
    }).join();
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(server.total(), 3);
}

TEST(KeptConnection, EachThreadKeepsItsOwnAndTheDefaultRequestNone) {
  TestServer server;
  server.on("/k", {.body = "k", .keepAlive = true});
  for (int i = 0; i < 3; ++i) fetchAnswer(server.url("/k"), kept(), FetchKind::Picture);
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) fetchAnswer(server.url("/k"), kept(), FetchKind::Picture);
  });
  other.join();
  EXPECT_EQ(server.connections(), 2);
  fetchUrl(server.url("/k"));
  EXPECT_EQ(server.connections(), 3);
  EXPECT_EQ(server.requests().back().header("Connection"), "-");
}

}  // namespace
}  // namespace taotu
