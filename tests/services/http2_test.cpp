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

namespace taotu {
namespace {

namespace fs = std::filesystem;

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string pictureBytes(int n) {
  return std::string("\xFF\xD8", 2) + "picture " + std::to_string(n) + std::string(20000, 'p');
}

// nghttpd serving a folder of pictures over TLS, its frames logged to a file.
class Http2Server {
 public:
  static constexpr int pictures = 48;

  Http2Server() {
    if (std::system("command -v nghttpd >/dev/null && command -v openssl >/dev/null") != 0) return;
    folder_ = fs::temp_directory_path() / ("taotu-h2-" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "htdocs");
    for (int n = 0; n < pictures; ++n)
      std::ofstream(folder_ / "htdocs" / (std::to_string(n) + ".jpg"), std::ios::binary)
          << pictureBytes(n);
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -days 1 -keyout '" +
        (folder_ / "key.pem").string() + "' -out '" + cert() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    for (int attempt = 0; attempt < 5 && !listening_; ++attempt) start(freePort());
  }
  ~Http2Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  bool listening() const { return listening_; }
  std::string cert() const { return (folder_ / "cert.pem").string(); }
  std::string url(int n) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(n) + ".jpg";
  }
  // The connections (sessions) that sent a request, and the requests (streams) in all.
  std::pair<int, int> sessionsAndStreams() const {
    std::ifstream log(folder_ / "frames.log");
    std::set<std::string> sessions;
    int streams = 0;
    const std::regex headers(R"(^\[id=(\d+)\].*recv HEADERS frame)");
    std::smatch match;
    for (std::string line; std::getline(log, line);)
      if (std::regex_search(line, match, headers)) {
        sessions.insert(match[1]);
        ++streams;
      }
    return {static_cast<int>(sessions.size()), streams};
  }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }
  static int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
  }
  static bool accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool ok =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return ok;
  }

  void start(int port) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string log = (folder_ / "frames.log").string();
      if (!freopen(log.c_str(), "w", stdout)) ::_exit(127);
      const std::string htdocs = "--htdocs=" + (folder_ / "htdocs").string();
      const std::string portText = std::to_string(port);
      const std::string key = (folder_ / "key.pem").string();
      const std::string certificate = cert();
      ::execlp("nghttpd", "nghttpd", "-v", "-a", "127.0.0.1", htdocs.c_str(), portText.c_str(),
               key.c_str(), certificate.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    port_ = port;
    for (int tries = 0; tries < 100; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;  // the port was taken
      }
      if (accepts(port)) {
        listening_ = true;
        return;
      }
    }
  }

  fs::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool listening_ = false;
};

TEST(Http2, AJobsTransfersShareOneConnectionFromEveryThread) {
  Http2Server server;
  if (!server.listening()) GTEST_SKIP() << "nghttpd or openssl is not available";
  const RequestOptions options(RequestShape{.browser = true, .caFile = utf8ToText(server.cert())});
  const int threads = 16;
  std::vector<std::string> wrong(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int n = t; n < Http2Server::pictures; n += threads) {
        const FetchAnswer answer = fetchAnswer(server.url(n), options, FetchKind::Picture);
        if (!isFetched(answer) || asString(answer.body) != pictureBytes(n))
          wrong[t] += std::to_string(n) + " ";
      }
    });
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[t], "") << t;
  EXPECT_EQ(server.sessionsAndStreams(), std::make_pair(1, Http2Server::pictures));

  // Another job's options open a connection of their own; the default request speaks
  // HTTP/1.0 and trusts no such certificate.
  const RequestOptions other(RequestShape{.browser = true, .caFile = utf8ToText(server.cert())});
  EXPECT_TRUE(isFetched(fetchAnswer(server.url(0), other, FetchKind::Picture)));
  EXPECT_FALSE(isFetched(fetchAnswer(server.url(0))));
  EXPECT_EQ(server.sessionsAndStreams(), std::make_pair(2, Http2Server::pictures + 1));
}

}  // namespace
}  // namespace taotu
