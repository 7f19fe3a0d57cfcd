// nghttpd, an HTTP/2 server over TLS from Debian's nghttp2-server, serving fixed files to
// the tests with a certificate nobody else trusts; it counts connections and streams.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/loopback.h"

namespace taotu::test {

namespace fs = std::filesystem;

// nghttpd serving files over TLS with a throw-away certificate, its frames logged to a file.
class Http2Server {
 public:
  // The files by target ("/a/b.jpg"), made for the server's origin; a query after a target
  // is not part of its file's name.
  using Files = std::map<std::string, std::string>;
  explicit Http2Server(const std::function<Files(const std::string& origin)>& files) {
    if (std::system("command -v nghttpd >/dev/null && command -v openssl >/dev/null") != 0) return;
    static int serial = 0;
    folder_ = fs::temp_directory_path() /
              ("taotu-h2-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    port_ = freeLoopbackPort();
    for (const auto& [target, bytes] : files(origin())) {
      const fs::path file = folder_ / "htdocs" / target.substr(1, target.find('?') - 1);
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << bytes;
    }
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -days 1 -keyout '" +
        (folder_ / "key.pem").string() + "' -out '" + cert() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    start(port_);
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
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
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
      if (acceptsConnections(port)) {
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

}  // namespace taotu::test
