// A plain HTTP/1.0 server on 127.0.0.1 for the benchmarks: serves the files of one folder, one
// request per connection, the same for the program and the baselines. "@ORIGIN@" in any file
// that is not a picture becomes the server's own origin. Prints the port, then serves until
// standard input closes.
//
// By default one connection at a time. With --delay MS every connection has a thread of its
// own and waits MS milliseconds before it answers, as a far server would; with --tls CERT KEY
// it speaks https.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Searches again from just past each inserted text, so a replacement that itself contains `from`
// is not rewritten. For example, with `to` 21 characters long and a match at 1, the next search
// starts at 22.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Reads every regular file under root into memory, keyed by "/" plus its path relative to root
// with forward slashes, so root/css/a.css is served as "/css/a.css". Only the extensions .jpg,
// .png and .gif, compared case for case, keep their bytes untouched.
std::map<std::string, std::string> load(const fs::path& root, const std::string& origin) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    std::string body = content.str();
    const auto kind = entry.path().extension();
    if (kind != ".jpg" && kind != ".png" && kind != ".gif")
      body = replaced(body, "@ORIGIN@", origin);
    std::string target = "/";
    target += fs::relative(entry.path(), root).generic_string();
    files[target] = body;
  }
  return files;
}

// One connection's bytes, plain or through TLS.
class Connection {
 public:
  // Without a TLS context the connection stays plain. Otherwise the handshake runs here and
  // blocks; if it fails, serve returns at once.
  Connection(int socket, SSL_CTX* tls) : socket_(socket) {
    if (!tls) return;
    ssl_ = SSL_new(tls);
    SSL_set_fd(ssl_, socket_);
    if (SSL_accept(ssl_) != 1) failed_ = true;
  }
  // SSL_shutdown is sent only after a completed handshake. Shutting the write side before closing
  // lets the client see the end of the stream after the body.
  ~Connection() {
    if (ssl_) {
      if (!failed_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::shutdown(socket_, SHUT_WR);
    ::close(socket_);
  }
  bool failed() const { return failed_; }
  // Returns the byte count, or 0 or less at the end of the stream or on an error. serve treats
  // both as the end.
  long receive(char* buffer, size_t size) {
    if (ssl_) return SSL_read(ssl_, buffer, static_cast<int>(size));
    return ::recv(socket_, buffer, size, 0);
  }
  // Loops because one send or SSL_write may take only part of the data. On an error it stops and
  // returns nothing, so a short answer goes unreported.
  void sendAll(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const long n = ssl_
                         ? SSL_write(ssl_, data.data() + sent, static_cast<int>(data.size() - sent))
                         : ::send(socket_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

 private:
  int socket_;
  SSL* ssl_ = nullptr;
  bool failed_ = false;
};

// Reads until the blank line ending the head, or until it holds 64 KiB or more. Only then does it
// sleep, so the delay falls between the whole request and the answer. The target is the text
// between the first two spaces with the query cut off: "GET /desc.js?id=1 HTTP/1.0" becomes
// "/desc.js". An unknown target gets a 404 whose body is "not found".
void serve(int socket, SSL_CTX* tls, int delayMillis,
           const std::map<std::string, std::string>& files) {
  Connection connection(socket, tls);
  if (connection.failed()) return;
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const long got = connection.receive(buffer, sizeof buffer);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  if (delayMillis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMillis));
  const size_t start = head.find(' ') + 1;
  std::string target = head.substr(start, head.find(' ', start) - start);
  target = target.substr(0, target.find('?'));
  const auto found = files.find(target);
  const std::string status = found == files.end() ? "404 Not Found" : "200 OK";
  const std::string body = found == files.end() ? std::string("not found") : found->second;
  connection.sendAll("HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
}

SSL_CTX* tlsContext(const char* certificate, const char* key) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_use_certificate_file(context, certificate, SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key, SSL_FILETYPE_PEM) != 1) {
    ERR_print_errors_fp(stderr);
    return nullptr;
  }
  return context;
}

}  // namespace

// Options start at argv[2], after FOLDER. An unknown or incomplete option sets argc to 0, which
// forces the usage message. A delay of -1 means serving one connection at a time, while --delay 0
// gives each connection a thread without waiting.
int main(int argc, char** argv) {
  int delayMillis = -1;
  SSL_CTX* tls = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) {
      delayMillis = std::stoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--tls") == 0 && i + 2 < argc) {
      tls = tlsContext(argv[i + 1], argv[i + 2]);
      if (!tls) return 1;
      i += 2;
    } else {
      argc = 0;
    }
  }
  if (argc < 2) {
    std::cerr << "usage: loopback_server FOLDER [--delay MS] [--tls CERT KEY]\n";
    return 2;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port stays 0, so the system picks a free one, which getsockname then reads back.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1024) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::cerr << "loopback_server: cannot listen\n";
    return 1;
  }
  const int port = ntohs(address.sin_port);
  const std::string origin =
      (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port);
  const auto files = load(argv[1], origin);
  std::cout << port << std::endl;

  pollfd watched[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (true) {
    if (::poll(watched, 2, -1) < 0) continue;
    // Any event on standard input, a hang-up included, leads to a read. Only a read of 0 or less
    // stops serving.
    if (watched[1].revents != 0) {
      char ignored[256];
      if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0) break;
    }
    if (watched[0].revents & POLLIN) {
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection < 0) continue;
      if (delayMillis < 0) {
        serve(connection, tls, 0, files);
      } else {
        // The thread holds `files` by reference. This holds up because main never returns
        // normally; it ends through _Exit.
        std::thread([connection, tls, delayMillis, &files] {
          serve(connection, tls, delayMillis, files);
        }).detach();
      }
    }
  }
  // Threads still answering are cut off with the process.
  std::_Exit(0);
}
