/*
 * Implements TestServer. The constructor binds a loopback listener on a port the kernel picks and
 * starts an accept thread, and each accepted connection gets its own thread running serve. serve
 * reads a request head, copies the Reply registered for the exact target, records the request,
 * then writes an answer shaped by the Reply's fault fields. It loops while the connection is kept.
 * Replies, requests, counters and the thread list live under mutex_, while stopping_ is atomic so
 * loops can poll it without the lock.
 */
#include "tests/support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>

namespace taotu::test {
namespace {

// Codes not listed get a placeholder phrase, e.g. 303 is sent as "303 Status".
const char* reasonFor(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// send may write only part, so the loop advances through the data. MSG_NOSIGNAL turns a vanished
// client into an error return rather than SIGPIPE, and any return of zero or less ends the
// attempt.
bool sendAll(int connection, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(connection, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Reads up to the blank line that ends the request head; empty when the peer went away.
std::string readHead(int connection) {
  std::string head;
  char buffer[4096];
  // Stops at the blank line or once at least 1 << 20 bytes arrived, whichever comes first.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 1 << 20) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    head.append(buffer, static_cast<size_t>(got));
  }
  return head;
}

// Case-insensitive whole-string equality; the four-iterator std::equal also requires equal
// lengths.
bool sameLetters(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// An absent header reads as "-", matching neither word. So an HTTP/1.1 request without it is kept,
// and an HTTP/1.0 one is not.
bool asksToKeep(const Request& request) {
  const std::string connection = request.header("Connection");
  if (request.line.ends_with(" HTTP/1.1")) return !sameLetters(connection, "close");
  return sameLetters(connection, "keep-alive");
}

// getline splits on LF and the trailing CR is dropped. The first line becomes the request line and
// every later one a header.
Request parseHead(const std::string& head) {
  Request request;
  std::istringstream lines(head.substr(0, head.find("\r\n\r\n")));
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first)
      request.line = line;
    else
      request.headers.push_back(line);
    first = false;
  }
  return request;
}

}  // namespace

// "GET /a?b=1 HTTP/1.1" has spaces at 3 and 10, giving substr(4, 6) = "/a?b=1". With no second
// space the rest of the line is taken.
std::string Request::target() const {
  const size_t start = line.find(' ');
  if (start == std::string::npos) return {};
  const size_t end = line.find(' ', start + 1);
  return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The colon must sit right after the name, so "Host" never matches "Hostname: x". Spaces after the
// colon are skipped, and "X:" with nothing after yields "".
std::string Request::header(const std::string& name) const {
  for (const std::string& header : headers) {
    if (header.size() <= name.size() || header[name.size()] != ':') continue;
    if (!std::equal(name.begin(), name.end(), header.begin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      continue;
    const size_t value = header.find_first_not_of(' ', name.size() + 1);
    return value == std::string::npos ? "" : header.substr(value);
  }
  return "-";
}

// Port 0 lets the kernel choose a free port, which getsockname then reads back into port_.
TestServer::TestServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 128);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// stopping_ is set under mutex_ so a stall waiting on stopped_ cannot miss the wake-up. The
// acceptor is joined before connections_ is swapped out, so no new connection thread can be added
// after the swap.
TestServer::~TestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
}

// Replaces any earlier reply for the same target. Later requests see it, since replyFor copies
// under the lock.
void TestServer::on(const std::string& target, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[target] = std::move(reply);
}

void TestServer::redirect(const std::string& target, const std::string& location, int status) {
  Reply moved;
  moved.status = status;
  moved.body = "moved";
  moved.headers = {"Location: " + location};
  on(target, moved);
}

std::string TestServer::url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<Request> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The target must match exactly, query included.
int TestServer::count(const std::string& target) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const Request& request : requests_) n += request.target() == target;
  return n;
}

int TestServer::total() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

int TestServer::connections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

// The 20 ms poll timeout bounds how long the loop takes to notice stopping_. Serials start at 1
// because accepted_ is incremented first.
void TestServer::acceptLoop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    const int serial = ++accepted_;
    connections_.emplace_back([this, connection, serial] { serve(connection, serial); });
  }
}

void TestServer::keepEveryConnection() {
  std::lock_guard lock(mutex_);
  keepAll_ = true;
}

void TestServer::keepWhenAsked() {
  std::lock_guard lock(mutex_);
  keepAsked_ = true;
}

// The reply is copied so serve can use it without the lock. A connection is kept if the reply,
// keepEveryConnection, or keepWhenAsked together with the request asks for it.
Reply TestServer::replyFor(const Request& request) const {
  std::lock_guard lock(mutex_);
  const auto found = replies_.find(request.target());
  Reply reply;
  if (found != replies_.end()) {
    reply = found->second;
  } else {
    reply.status = 404;
    reply.body = "<html><body>404 Not Found</body></html>";
  }
  reply.keepAlive = reply.keepAlive || keepAll_ || (keepAsked_ && asksToKeep(request));
  return reply;
}

// Sleeps the given time but returns early once the destructor sets stopping_ and notifies.
void TestServer::stall(int millis) {
  std::unique_lock lock(mutex_);
  stopped_.wait_for(lock, std::chrono::milliseconds(millis), [this] { return stopping_.load(); });
}

// A trickled or endless body, until it is sent, the client goes away or the server stops.
void TestServer::sendBody(int connection, const Reply& reply) {
  // In a do-while, continue jumps to the loop test, so an endless body without trickling is resent
  // whole until send fails or the server stops.
  if (reply.body.empty()) return;
  do {
    if (reply.trickleMillis == 0) {
      if (!sendAll(connection, reply.body.data(), reply.body.size())) return;
      continue;
    }
    for (const char byte : reply.body) {
      if (stopping_ || !sendAll(connection, &byte, 1)) return;
      stall(reply.trickleMillis);
    }
  } while (reply.endless && !stopping_);
}

// A kept connection is closed once the server stops, even while its client says nothing.
bool TestServer::awaitNextRequest(int connection) const {
  // poll also returns on hang-up, and the following readHead then gets nothing and ends serve.
  while (!stopping_) {
    pollfd waiting{connection, POLLIN, 0};
    if (::poll(&waiting, 1, 20) > 0) return true;
  }
  return false;
}

void TestServer::serve(int connection, int serial) {
  bool more = true;
  for (int served = 0; more; ++served) {
    const std::string head = readHead(connection);
    // An empty head means the peer closed or recv failed.
    if (head.empty()) break;
    Request request = parseHead(head);
    request.connection = serial;
    const Reply reply = replyFor(request);
    {
      std::lock_guard lock(mutex_);
      // Recorded before any fault is applied, so dropped or stalled requests still count.
      requests_.push_back(std::move(request));
    }
    // As a server whose idle time ran out just as the request came.
    if (reply.dropWhenReused && served > 0) break;
    if (reply.stallMillis > 0) stall(reply.stallMillis);
    // A raw reply replaces the status line, headers and body, and the connection is never kept
    // after it.
    if (!reply.raw.empty()) {
      sendAll(connection, reply.raw.data(), reply.raw.size());
    } else {
      // The version follows keepAlive: HTTP/1.1 when kept, HTTP/1.0 otherwise.
      std::string answer = std::string(reply.keepAlive ? "HTTP/1.1 " : "HTTP/1.0 ") +
                           std::to_string(reply.status) + " " + reasonFor(reply.status) + "\r\n";
      // announcedLength can differ from the body, e.g. announcing 20 for a 10-byte body leaves the
      // client waiting for more.
      if (reply.contentLength)
        answer +=
            "Content-Length: " +
            std::to_string(reply.announcedLength >= 0 ? static_cast<size_t>(reply.announcedLength)
                                                      : reply.body.size()) +
            "\r\n";
      for (const std::string& header : reply.headers) answer += header + "\r\n";
      answer += reply.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
      // With a 100-byte body and dropAfter 40, only 40 bytes follow the head. sendBody, used for
      // trickled or endless bodies, does not use this count.
      const size_t bodyBytes =
          reply.dropAfter >= 0 ? std::min(reply.body.size(), static_cast<size_t>(reply.dropAfter))
                               : reply.body.size();
      if (reply.trickleMillis > 0 || reply.endless) {
        sendAll(connection, answer.data(), answer.size());
        sendBody(connection, reply);
      } else {
        answer.append(reply.body, 0, bodyBytes);
        sendAll(connection, answer.data(), answer.size());
      }
    }
    // Keeps the connection open after the answer before deciding whether to close or wait.
    if (reply.holdMillis > 0) stall(reply.holdMillis);
    more =
        reply.keepAlive && !reply.closeAfter && reply.raw.empty() && awaitNextRequest(connection);
  }
  ::shutdown(connection, SHUT_RDWR);
  ::close(connection);
}

// Reads the whole file in binary from the folder named by TAOTU_FIXTURES, so its bytes arrive
// unchanged.
std::string fixture(const std::string& name) {
  std::ifstream file(std::string(TAOTU_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace taotu::test
