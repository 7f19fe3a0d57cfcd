// A plain HTTP/1.0 server on 127.0.0.1 for the benchmarks: serves the files of one folder,
// one request per connection, one connection at a time, so that it costs every client the
// same. "@ORIGIN@" in any file that is not a picture becomes the server's own origin.
// Prints the port, then serves until standard input closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::map<std::string, std::string> load(const fs::path& root, const std::string& origin) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    std::string body = content.str();
    const auto kind = entry.path().extension();
    if (kind != ".jpg" && kind != ".png") body = replaced(body, "@ORIGIN@", origin);
    std::string target = "/";
    target += fs::relative(entry.path(), root).generic_string();
    files[target] = body;
  }
  return files;
}

void sendAll(int connection, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void serve(int connection, const std::map<std::string, std::string>& files) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  const size_t start = head.find(' ') + 1;
  std::string target = head.substr(start, head.find(' ', start) - start);
  target = target.substr(0, target.find('?'));
  const auto found = files.find(target);
  const std::string status = found == files.end() ? "404 Not Found" : "200 OK";
  const std::string body = found == files.end() ? std::string("not found") : found->second;
  sendAll(connection, "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: loopback_server FOLDER\n";
    return 2;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 128) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::cerr << "loopback_server: cannot listen\n";
    return 1;
  }
  const int port = ntohs(address.sin_port);
  const auto files = load(argv[1], "http://127.0.0.1:" + std::to_string(port));
  std::cout << port << std::endl;

  pollfd watched[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (true) {
    if (::poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents != 0) {
      char ignored[256];
      if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0) break;
    }
    if (watched[0].revents & POLLIN) {
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection < 0) continue;
      serve(connection, files);
      ::shutdown(connection, SHUT_WR);
      ::close(connection);
    }
  }
  return 0;
}
