// A TCP relay on 127.0.0.1 that puts a far link between its clients and one server: opening a
// connection costs a round trip R, and every chunk takes R/2 to cross, each way, without
// holding up the chunks behind it. One thread and epoll, so that it costs the benchmark's two
// cores little. Counts the connections it accepts.
// Usage: delay_proxy R_MS UPSTREAM_PORT [PORT [COUNT_FILE]]. Listens on PORT (0 or none: any
// free one) and prints it, relays until standard input closes, then writes "CONNECTIONS PEAK"
// (accepted, most open at once) into COUNT_FILE.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <list>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  Clock::time_point due;
  std::string data;  // empty: the end of the stream
  size_t sent = 0;
};

// One direction of a connection: what was read from `from`, on its way to `to`.
struct Pipe {
  int from = -1;
  int to = -1;
  bool reading = false;  // `from` is still read
  bool done = false;     // the end has been passed on (or the peer is gone)
  bool blocked = false;  // `to` took no more: wait until it is writable
  std::deque<Chunk> queue;
};

struct Connection;
struct Side {
  Connection* connection;
  int fd;
  unsigned events = 0;  // what epoll watches it for; 0: not in the epoll set
};

struct Connection {
  Side client;
  Side server;
  Clock::time_point connectAt;
  bool connected = false;
  Pipe up;    // client to server
  Pipe down;  // server to client
};

int epoll = -1;
Clock::duration half;
Clock::duration round;
int upstreamPort = 0;
std::list<Connection> connections;
long accepted = 0;
long openNow = 0;
long peak = 0;

void nonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// Which events a side waits for: to be read while its pipe reads, to be written while a
// pipe towards it is blocked. A side waiting for neither leaves the epoll set, which would
// otherwise wake the loop again and again once its peer has hung up.
void watch(Side& side, const Pipe& readFrom, const Pipe& writeTo) {
  const unsigned wanted = (readFrom.reading ? EPOLLIN : 0u) | (writeTo.blocked ? EPOLLOUT : 0u);
  if (wanted == side.events) return;
  epoll_event event{};
  event.events = wanted;
  event.data.ptr = &side;
  epoll_ctl(epoll,
            wanted == 0        ? EPOLL_CTL_DEL
            : side.events == 0 ? EPOLL_CTL_ADD
                               : EPOLL_CTL_MOD,
            side.fd, &event);
  side.events = wanted;
}

void rewatch(Connection& c) {
  watch(c.client, c.up, c.down);
  watch(c.server, c.down, c.up);
}

void readInto(Pipe& pipe) {
  char buffer[65536];
  const ssize_t got = ::read(pipe.from, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  pipe.queue.push_back({Clock::now() + half, got > 0 ? std::string(buffer, got) : std::string()});
  if (got <= 0) pipe.reading = false;
}

// Passes on every chunk that is due, as far as `to` takes it.
void deliver(Pipe& pipe, Clock::time_point now) {
  pipe.blocked = false;
  while (!pipe.done && !pipe.queue.empty() && pipe.queue.front().due <= now) {
    Chunk& chunk = pipe.queue.front();
    if (chunk.data.empty()) {
      ::shutdown(pipe.to, SHUT_WR);
      pipe.done = true;
      break;
    }
    const ssize_t sent = ::send(pipe.to, chunk.data.data() + chunk.sent,
                                chunk.data.size() - chunk.sent, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      pipe.blocked = true;
      return;
    }
    if (sent < 0) {
      pipe.done = true;  // the receiver is gone: nothing more can reach it
      pipe.reading = false;
      pipe.queue.clear();
      return;
    }
    chunk.sent += static_cast<size_t>(sent);
    if (chunk.sent == chunk.data.size()) pipe.queue.pop_front();
  }
}

void connectUpstream(Connection& c) {
  c.connected = true;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(upstreamPort));
  // A connection on loopback is made at once: the round trip it stands for has been waited.
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    c.up.done = c.down.done = true;
    return;
  }
  nonBlocking(fd);
  c.server.fd = fd;
  c.up = {c.client.fd, fd, true, false, false, {}};
  c.down = {fd, c.client.fd, true, false, false, {}};
  rewatch(c);
}

void acceptOne(int listener) {
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  nonBlocking(fd);
  ++accepted;
  peak = std::max(peak, ++openNow);
  Connection& c = connections.emplace_back();
  c.client = {&c, fd};
  c.server = {&c, -1};
  // Nothing is read from it before the link is up.
  c.connectAt = Clock::now() + round;
}

bool finished(const Connection& c) {
  return c.connected && c.up.done && c.down.done;
}

void writeCounts(const char* file) {
  if (!file) return;
  std::ofstream(file) << accepted << ' ' << peak << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: delay_proxy R_MS UPSTREAM_PORT [PORT [COUNT_FILE]]\n");
    return 2;
  }
  const auto delay = std::chrono::microseconds(static_cast<long>(std::atof(argv[1]) * 1000));
  round = delay;
  half = delay / 2;
  upstreamPort = std::atoi(argv[2]);
  const int port = argc > 3 ? std::atoi(argv[3]) : 0;
  const char* countFile = argc > 4 ? argv[4] : nullptr;

  // The same port again for each run of a benchmark, whose pages name it.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1024) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 1;
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  epoll = epoll_create1(0);
  Side listening{nullptr, listener};
  Side input{nullptr, 0};
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = &listening;
  epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
  event.data.ptr = &input;
  epoll_ctl(epoll, EPOLL_CTL_ADD, 0, &event);

  for (bool running = true; running;) {
    // Sleep until the next chunk or connection is due, or something arrives.
    auto next = Clock::time_point::max();
    for (const Connection& c : connections) {
      if (!c.connected) next = std::min(next, c.connectAt);
      for (const Pipe* pipe : {&c.up, &c.down})
        if (!pipe->done && !pipe->blocked && !pipe->queue.empty())
          next = std::min(next, pipe->queue.front().due);
    }
    timespec wait{};
    timespec* timeout = nullptr;
    if (next != Clock::time_point::max()) {
      const auto ns = std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now()).count());
      wait = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      timeout = &wait;
    }
    epoll_event events[64];
    const int ready = epoll_pwait2(epoll, events, 64, timeout, nullptr);
    for (int i = 0; i < ready; ++i) {
      Side& side = *static_cast<Side*>(events[i].data.ptr);
      if (&side == &listening) {
        acceptOne(listener);
        continue;
      }
      if (&side == &input) {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0) running = false;
        continue;
      }
      Connection& c = *side.connection;
      const bool isClient = &side == &c.client;
      Pipe& readFrom = isClient ? c.up : c.down;
      Pipe& writeTo = isClient ? c.down : c.up;
      if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && readFrom.reading)
        readInto(readFrom);
      if (events[i].events & EPOLLOUT) writeTo.blocked = false;
    }
    const auto now = Clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
      Connection& c = *it;
      if (!c.connected && c.connectAt <= now) connectUpstream(c);
      if (c.connected) {
        if (!c.up.blocked) deliver(c.up, now);
        if (!c.down.blocked) deliver(c.down, now);
        if (c.server.fd >= 0 && !finished(c)) rewatch(c);
      }
      if (finished(c)) {
        ::close(c.client.fd);
        if (c.server.fd >= 0) ::close(c.server.fd);
        --openNow;
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }
  writeCounts(countFile);
  return 0;
}
