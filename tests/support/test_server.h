// A small HTTP server on 127.0.0.1 for tests: exact answers, faults on demand (no length,
// a dropped connection, a stall, a redirect), and a record of every request it received.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace taotu::test {

struct Reply {
  int status = 200;
  std::string body{};
  std::vector<std::string> headers{};  // extra header lines, without their CR LF
  bool contentLength = true;           // announce the body's length
  long dropAfter = -1;                 // close the connection after this many body bytes
  int stallMillis = 0;                 // wait this long before answering at all
  std::string raw{};                   // when not empty, sent as it stands instead
  int holdMillis = 0;                  // after answering, keep the connection open this long
  bool keepAlive = false;              // answer as HTTP/1.1 and wait for another request
  int trickleMillis = 0;               // send the body one byte at a time, this far apart
  bool endless = false;                // send the body again and again until the client leaves
  long announcedLength = -1;           // the Content-Length announced, when not the body's
  bool closeAfter = false;             // close a kept connection right after this answer
  bool dropWhenReused = false;         // on a kept connection, close instead of answering
};

struct Request {
  std::string line;                  // "GET /a HTTP/1.0"
  std::vector<std::string> headers;  // each header line as received
  int connection = 0;                // which connection it came on, counted from 1
  std::string target() const;        // the second word of the request line
  // The value of the named header (any letter case), or "-" when the request carried none.
  std::string header(const std::string& name) const;
};

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Answers requests for exactly this target (path and query); others get a 404 page.
  void on(const std::string& target, Reply reply);
  void redirect(const std::string& target, const std::string& location, int status = 302);
  // Every answer from now on keeps its connection, as Reply::keepAlive.
  void keepEveryConnection();
  // From now on a connection is kept when its request asks for it, as a web server decides:
  // HTTP/1.1 unless it says "Connection: close", HTTP/1.0 only with "Connection: keep-alive".
  void keepWhenAsked();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by the target.
  std::string url(const std::string& target) const;

  std::vector<Request> requests() const;
  int count(const std::string& target) const;
  int total() const;
  // The connections accepted so far.
  int connections() const;

 private:
  void acceptLoop();
  void serve(int connection, int serial);
  bool awaitNextRequest(int connection) const;
  Reply replyFor(const Request& request) const;
  void stall(int millis);
  void sendBody(int connection, const Reply& reply);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::map<std::string, Reply> replies_;
  bool keepAll_ = false;
  bool keepAsked_ = false;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  int accepted_ = 0;
  std::thread acceptor_;
};

// The text of a file under tests/fixtures/.
std::string fixture(const std::string& name);

}  // namespace taotu::test
