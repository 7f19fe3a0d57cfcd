/*
 * Exercises the HTTP fetch calls against a local TestServer that records each request. fetchUrl
 * returns only a body, while fetchAnswer adds the status and whether the body came whole, and
 * isFetched judges an answer. Tests check the exact request the default fetch sends, which
 * addresses and redirects are followed, and how bodies of any length or interruption come back.
 * They also check how limits set through setFetchLimits end stalled or oversized transfers.
 * ShortLimits saves and restores those limits around each test, and SelfSignedServer runs openssl
 * s_server in a child process so an unknown certificate can be refused.
 */
#include "services/http_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/loopback.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

using test::Reply;
using test::Request;
using test::TestServer;

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Counts headers whose name before the first colon equals name ignoring case, so Accept-Encoding
// and accept-encoding both count. A header without a colon is compared whole.
int headerCount(const Request& request, const std::string& name) {
  int n = 0;
  for (const std::string& header : request.headers) {
    const std::string prefix = header.substr(0, header.find(':'));
    n += std::equal(prefix.begin(), prefix.end(), name.begin(), name.end(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  }
  return n;
}

TEST(HttpFetch, SendsTheFixedRequestShape) {
  TestServer server;
  server.on("/page.html?id=1", {.body = "hello"});

  // The fragment #top is not sent, since the server answers only for the path with its query.
  EXPECT_EQ(asString(fetchUrl(server.url("/page.html?id=1#top"))), "hello");

  ASSERT_EQ(server.total(), 1);
  const Request request = server.requests().front();
  EXPECT_EQ(request.line, "GET /page.html?id=1 HTTP/1.0");
  EXPECT_EQ(headerCount(request, "Accept"), 1);
  EXPECT_NE(std::find(request.headers.begin(), request.headers.end(), "Accept: */*"),
            request.headers.end());
  EXPECT_NE(std::find(request.headers.begin(), request.headers.end(),
                      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"),
            request.headers.end());
  EXPECT_EQ(headerCount(request, "Accept-Encoding"), 0);
  EXPECT_EQ(headerCount(request, "Cookie"), 0);
  EXPECT_EQ(headerCount(request, "Referer"), 0);
  EXPECT_EQ(headerCount(request, "Range"), 0);
  EXPECT_TRUE(httpAgentOpened());
}

TEST(HttpFetch, CookiesSetByAServerAreNotSentBack) {
  TestServer server;
  // The first reply sets a cookie; the next request to the same server must still carry no Cookie
  // header.
  server.on("/set", {.body = "a", .headers = {"Set-Cookie: session=1; Path=/"}});
  server.on("/next", {.body = "b"});
  fetchUrl(server.url("/set"));
  fetchUrl(server.url("/next"));
  ASSERT_EQ(server.total(), 2);
  EXPECT_EQ(headerCount(server.requests().back(), "Cookie"), 0);
}

TEST(HttpFetch, OnlyHttpAndHttpsAddressesAreFetched) {
  TestServer server;
  server.on("/x.jpg", {.body = "picture"});
  const std::string hostAndPath = "127.0.0.1:" + std::to_string(server.port()) + "/x.jpg";
  // No scheme, scheme-relative, other schemes, a scheme without slashes and a leading # are all
  // refused before any connection, as the total of zero shows.
  for (const std::string& address :
       {hostAndPath, "//" + hostAndPath, "ftp://" + hostAndPath, std::string("file:///etc/passwd"),
        "gopher://" + hostAndPath, "http:" + hostAndPath, "#http://" + hostAndPath}) {
    SCOPED_TRACE(address);
    const FetchAnswer answer = fetchAnswer(address);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_FALSE(isFetched(answer));
  }
  EXPECT_EQ(server.total(), 0);

  // The scheme's letter case does not matter.
  EXPECT_EQ(asString(fetchUrl("HTTP://" + hostAndPath)), "picture");
}

TEST(HttpFetch, OverlongPartsAreNotFetched) {
  TestServer server;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // A 2048-byte path, its slash included, is the longest fetched, and one more byte is refused. A
  // 257-byte host and 129-byte user or password parts are refused too, so only the first request
  // reaches the server.
  const std::string longPath = "/" + std::string(2047, 'p');
  server.on(longPath, {.body = "longest"});
  EXPECT_EQ(asString(fetchUrl(base + longPath)), "longest");
  EXPECT_TRUE(fetchUrl(base + longPath + "q").empty());
  EXPECT_TRUE(fetchUrl("http://" + std::string(257, 'h') + "/x.jpg").empty());
  EXPECT_TRUE(fetchUrl("http://" + std::string(129, 'u') +
                       "@127.0.0.1:" + std::to_string(server.port()) + longPath)
                  .empty());
  EXPECT_TRUE(fetchUrl("http://u:" + std::string(129, 'w') +
                       "@127.0.0.1:" + std::to_string(server.port()) + longPath)
                  .empty());
  EXPECT_EQ(server.total(), 1);
}

TEST(HttpFetch, UnsafeBytesArePercentEncodedAndDotSegmentsRemoved) {
  TestServer server;
  // "图" is the two GBK bytes CD BC.
  const Text gbkPath = "/a b/图.jpg?q=图%41";
  fetchUrl(server.url(gbkPath));
  fetchUrl(server.url("/a/b/../c/./d.jpg"));
  fetchUrl(server.url("/a/%2F.jpg"));
  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The space becomes %20, each GBK byte is encoded on its own, and the existing %41 is left as it
  // is.
  EXPECT_EQ(requests[0].target(), "/a%20b/%CD%BC.jpg?q=%CD%BC%41");
  // b/.. and ./ are removed, while the encoded %2F is not decoded and so splits nothing.
  EXPECT_EQ(requests[1].target(), "/a/c/d.jpg");
  EXPECT_EQ(requests[2].target(), "/a/%2F.jpg");
}

TEST(HttpFetch, ErrorPagesAreReadLikeAnyOther) {
  TestServer server;
  const FetchAnswer answer = fetchAnswer(server.url("/missing.jpg"));
  // A 404 comes back complete with its page as the body, yet isFetched still rejects it.
  EXPECT_EQ(asString(answer.body), "<html><body>404 Not Found</body></html>");
  EXPECT_EQ(answer.status, 404);
  EXPECT_TRUE(answer.complete);
  EXPECT_FALSE(isFetched(answer));

  server.on("/broken", {.status = 500, .body = "oops"});
  const FetchAnswer failed = fetchAnswer(server.url("/broken"));
  EXPECT_EQ(asString(failed.body), "oops");
  EXPECT_EQ(failed.status, 500);
  EXPECT_FALSE(isFetched(failed));
}

TEST(HttpFetch, BodiesAreReadWholeWhateverTheirLength) {
  TestServer server;
  std::string large(500000, '\0');
  // Values of i*7 mod 251 vary and include zeros, so any lost or moved byte changes the
  // comparison.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  // Without Content-Length the body ends when the connection closes.
  server.on("/unannounced", {.body = large, .contentLength = false});
  server.on("/empty", {.body = ""});
  server.on("/large", {.body = large});

  const FetchAnswer unannounced = fetchAnswer(server.url("/unannounced"));
  EXPECT_TRUE(asString(unannounced.body) == large);
  EXPECT_TRUE(isFetched(unannounced));

  const FetchAnswer empty = fetchAnswer(server.url("/empty"));
  EXPECT_TRUE(empty.body.empty());
  EXPECT_TRUE(isFetched(empty));

  const FetchAnswer announced = fetchAnswer(server.url("/large"));
  EXPECT_TRUE(asString(announced.body) == large);
  EXPECT_TRUE(isFetched(announced));
  EXPECT_EQ(announced.status, 200);
}

TEST(HttpFetch, ADroppedConnectionGivesExactlyThePartReceived) {
  TestServer server;
  const std::string body(300000, 'x');
  server.on("/cut.jpg", {.body = body, .dropAfter = 123456});
  const FetchAnswer answer = fetchAnswer(server.url("/cut.jpg"));
  // Exactly the 123456 bytes sent before the drop are kept, with the status from the headers that
  // came first.
  EXPECT_EQ(answer.body.size(), 123456u);
  EXPECT_FALSE(answer.complete);
  EXPECT_EQ(answer.status, 200);
  EXPECT_FALSE(isFetched(answer));
}

TEST(HttpFetch, RedirectsAreFollowedToTheFinalBody) {
  TestServer server;
  server.redirect("/old.jpg", server.url("/middle.jpg"));
  server.redirect("/middle.jpg", "/new.jpg", 301);
  server.on("/new.jpg", {.body = "final"});
  const FetchAnswer answer = fetchAnswer(server.url("/old.jpg"));
  EXPECT_EQ(asString(answer.body), "final");
  EXPECT_TRUE(isFetched(answer));

  // A redirect loop ends instead of running forever.
  server.redirect("/loop", "/loop");
  EXPECT_FALSE(isFetched(fetchAnswer(server.url("/loop"))));
  // The loop is given up after at most 20 requests.
  EXPECT_LE(server.count("/loop"), 20);

  // Nor may a redirect lead away from http and https.
  server.redirect("/to-file", "file:///etc/passwd");
  EXPECT_FALSE(isFetched(fetchAnswer(server.url("/to-file"))));
}

TEST(HttpFetch, TwoFetchesAtOnceEachGetTheirOwnBody) {
  TestServer server;
  const std::string first(200000, 'a');
  const std::string second(150000, 'b');
  server.on("/first", {.body = first, .stallMillis = 200});
  server.on("/second", {.body = second, .stallMillis = 200});
  // Both replies stall for 200 ms before sending, so the two threads' transfers overlap.
  Bytes got1;
  Bytes got2;
  std::thread one([&] { got1 = fetchUrl(server.url("/first")); });
  std::thread two([&] { got2 = fetchUrl(server.url("/second")); });
  one.join();
  two.join();
  EXPECT_TRUE(asString(got1) == first);
  EXPECT_TRUE(asString(got2) == second);
}

TEST(HttpFetch, NothingListeningGivesEmpty) {
  // The server is destroyed at the end of the block, leaving a port where nothing listens.
  int port = 0;
  {
    TestServer closed;
    port = closed.port();
  }
  const FetchAnswer answer = fetchAnswer("http://127.0.0.1:" + std::to_string(port) + "/x.jpg");
  EXPECT_TRUE(answer.body.empty());
  EXPECT_FALSE(answer.complete);
  // No reply reached the client, so no status was read and it stays 0.
  EXPECT_EQ(answer.status, 0);
}

class ShortLimits : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = fetchLimits();
    // Members not named here keep their default member values.
    setFetchLimits({.connectSeconds = 1, .stallSeconds = 1});
  }
  void TearDown() override { setFetchLimits(saved_); }
  FetchLimits saved_;
};

TEST_F(ShortLimits, ASilentServerIsGivenUpOnAfterTheStallLimit) {
  TestServer server;
  // The server takes the request and then says nothing until it is torn down.
  server.on("/silent", {.body = "late", .stallMillis = 60000});
  const auto start = std::chrono::steady_clock::now();
  const FetchAnswer answer = fetchAnswer(server.url("/silent"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(answer.body.empty());
  EXPECT_FALSE(answer.complete);
  // Well before the server would have answered: the stall limit ended it, nothing else.
  EXPECT_LT(waited, std::chrono::seconds(30));
}

TEST_F(ShortLimits, ABodyThatStopsComingIsGivenUpOnWithWhatArrived) {
  // Headers and part of the body, then silence with the connection held open.
  TestServer server;
  // Three body bytes arrive, then the server holds the connection open for a minute; after the
  // one-second stall limit those three bytes are kept.
  server.on("/trickle", {.body = std::string(100, 'a'), .dropAfter = 3, .holdMillis = 60000});
  const FetchAnswer answer = fetchAnswer(server.url("/trickle"));
  EXPECT_EQ(asString(answer.body), "aaa");
  EXPECT_FALSE(answer.complete);
}

TEST_F(ShortLimits, ABodyBeyondTheSizeLimitIsCutOffIncomplete) {
  TestServer server;
  server.on("/endless", {.body = std::string(5000, 'a'), .contentLength = false});
  server.on("/small", {.body = std::string(1000, 'b')});
  FetchLimits limits = fetchLimits();
  // With a 1000-byte limit, a body of exactly 1000 bytes is complete, while the unannounced
  // 5000-byte body stops at or under the limit.
  limits.maxBodyBytes = 1000;
  setFetchLimits(limits);
  const FetchAnswer endless = fetchAnswer(server.url("/endless"));
  EXPECT_LE(endless.body.size(), 1000u);
  EXPECT_FALSE(endless.complete);
  const FetchAnswer small = fetchAnswer(server.url("/small"));
  EXPECT_EQ(small.body.size(), 1000u);
  EXPECT_TRUE(small.complete);
}

// An https server with a certificate nobody vouches for, run with openssl s_server.
class SelfSignedServer {
 public:
  SelfSignedServer() {
    // Without openssl the constructor returns early with pid_ at -1, so listening() is false and
    // the tests skip.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) return;
    // The process id in the name keeps test processes running at once from sharing key files.
    folder_ = std::filesystem::temp_directory_path() / ("taotu-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const std::string key = (folder_ / "key.pem").string();
    const std::string cert = (folder_ / "cert.pem").string();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
        "-days 1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    port_ = test::freeLoopbackPort();
    // The child replaces itself with openssl s_server; if exec fails, _exit ends it without
    // running the parent's destructors.
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string port = std::to_string(port_);
      ::execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", port.c_str(), "-cert",
               cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits up to 100 tries of 50 ms, five seconds in all, for the port to accept connections.
    for (int tries = 0; tries < 100 && !listening(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~SelfSignedServer() {
    // Stops and reaps the server before its key and certificate are removed.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  bool listening() const { return pid_ > 0 && test::acceptsConnections(port_); }
  int port() const { return port_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(HttpFetch, AnUntrustedCertificateGivesEmpty) {
  SelfSignedServer server;
  if (!server.listening()) GTEST_SKIP() << "openssl is not available";
  // The default request trusts no self-signed certificate, so nothing is returned.
  const FetchAnswer answer =
      fetchAnswer("https://127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_TRUE(answer.body.empty());
  EXPECT_FALSE(answer.complete);
}

TEST(HttpFetch, AJobsOptionsTrustNoCertificateTheDefaultWouldNot) {
  SelfSignedServer server;
  if (!server.listening()) GTEST_SKIP() << "openssl is not available";
  // Browser-shaped options with a referer but no caFile still refuse the certificate, for
  // documents and pictures alike.
  const RequestOptions options(RequestShape{.browser = true, .referer = "https://item.example/"});
  for (const FetchKind kind : {FetchKind::Document, FetchKind::Picture}) {
    const FetchAnswer answer =
        fetchAnswer("https://127.0.0.1:" + std::to_string(server.port()) + "/", options, kind);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_FALSE(answer.complete);
  }
}

}  // namespace
}  // namespace taotu
