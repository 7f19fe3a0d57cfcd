// A browser's requests to a server that offers HTTP/2 over TLS: the job's transfers, from any
// number of threads at once, share one connection as streams of it. The server is nghttpd
// with a throw-away certificate that only this test's options trust.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/encoding.h"
#include "services/http_fetch.h"
#include "tests/support/http2_server.h"

namespace taotu {
namespace {

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string pictureBytes(int n) {
  return std::string("\xFF\xD8", 2) + "picture " + std::to_string(n) + std::string(20000, 'p');
}

using test::Http2Server;
constexpr int pictures = 48;

std::map<std::string, std::string> pictureFiles() {
  std::map<std::string, std::string> files;
  for (int n = 0; n < pictures; ++n) files["/" + std::to_string(n) + ".jpg"] = pictureBytes(n);
  return files;
}

std::string url(const Http2Server& server, int n) {
  return server.origin() + "/" + std::to_string(n) + ".jpg";
}

TEST(Http2, AJobsTransfersShareOneConnectionFromEveryThread) {
  Http2Server server([](const std::string&) { return pictureFiles(); });
  if (!server.listening()) GTEST_SKIP() << "nghttpd or openssl is not available";
  const RequestOptions options(RequestShape{.browser = true, .caFile = server.cert()});
  const int threads = 16;
  std::vector<std::string> wrong(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int n = t; n < pictures; n += threads) {
        const FetchAnswer answer = fetchAnswer(url(server, n), options, FetchKind::Picture);
        if (!isFetched(answer) || asString(answer.body) != pictureBytes(n))
          wrong[t] += std::to_string(n) + " ";
      }
    });
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[t], "") << t;
  EXPECT_EQ(server.sessionsAndStreams(), std::make_pair(1, pictures));

  // Another job's options open a connection of their own; the default request speaks
  // HTTP/1.0 and trusts no such certificate.
  const RequestOptions other(RequestShape{.browser = true, .caFile = server.cert()});
  EXPECT_TRUE(isFetched(fetchAnswer(url(server, 0), other, FetchKind::Picture)));
  EXPECT_FALSE(isFetched(fetchAnswer(url(server, 0))));
  EXPECT_EQ(server.sessionsAndStreams(), std::make_pair(2, pictures + 1));
}

}  // namespace
}  // namespace taotu
