// A whole job over a fuzzed item page, description and style sheet. Every fetch goes through
// a proxy on 127.0.0.1 that answers from memory, so no fetch leaves the machine and each ends
// at once; after the job every entry the job made lies inside the save folder.
// Input: a byte of options, then, cut at zero bytes, the item address after
// "http://item.fuzz/", the page, the description and the sheet. The proxy answers
// http://item.fuzz/… with the page, http://desc.fuzz/… with the description, http://css.fuzz/… with
// the sheet and every other address with a small picture.
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "form/form_jobs.h"
#include "services/encoding.h"
#include "services/http_fetch.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/recording_form.h"

namespace {

namespace fs = std::filesystem;
using taotu::fuzz::check;

class MemoryProxy {
 public:
  MemoryProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    check(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener_, 16) == 0,
          "the proxy listens");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    std::thread([this] { serveForever(); }).detach();
  }

  int port() const { return port_; }
  int requests() const { return requests_; }

  void answer(const std::string& page, const std::string& description, const std::string& sheet) {
    std::lock_guard lock(mutex_);
    page_ = page, description_ = description, sheet_ = sheet;
    requests_ = 0;
  }

 private:
  void serveForever() {
    for (;;) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      serve(connection);
      ::close(connection);
    }
  }

  // One request at a time: the job fetches one address after the other.
  void serve(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd ready{connection, POLLIN, 0};
      if (::poll(&ready, 1, 2000) <= 0) return;
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<size_t>(got));
    }
    ++requests_;
    // "GET http://host/path HTTP/1.0": the proxy is asked for the whole address.
    const size_t space = head.find(' ');
    const std::string method = head.substr(0, space);
    const std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    std::string reply = "HTTP/1.0 403 Forbidden\r\n\r\n";
    if (method == "GET") {
      const std::string body = bodyFor(hostOf(target));
      reply =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t put =
          ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return;
      sent += static_cast<size_t>(put);
    }
  }

  static std::string hostOf(const std::string& target) {
    const size_t scheme = target.find("://");
    if (scheme == std::string::npos) return {};
    std::string authority = target.substr(scheme + 3, target.find('/', scheme + 3) - scheme - 3);
    authority = authority.substr(authority.rfind('@') + 1);
    std::string host = authority.substr(0, authority.find(':'));
    std::transform(host.begin(), host.end(), host.begin(), ::tolower);
    return host;
  }

  std::string bodyFor(const std::string& host) {
    std::lock_guard lock(mutex_);
    if (host == "item.fuzz") return page_;
    if (host == "desc.fuzz") return description_;
    if (host == "css.fuzz") return sheet_;
    return "GIF89a picture";
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> requests_ = 0;
  std::mutex mutex_;
  std::string page_, description_, sheet_;
};

// root/outer/save is the save folder and root/outer/cwd the current folder; nothing else may
// appear under root.
struct Place {
  fs::path root, save, cwd;
};

Place* place = nullptr;
MemoryProxy* proxy = nullptr;

void checkEverythingInsideTheSaveFolder() {
  for (const auto& entry : fs::recursive_directory_iterator(place->root)) {
    const fs::path& path = entry.path();
    const bool inside = path == place->root / "outer" || path == place->cwd ||
                        std::mismatch(place->save.begin(), place->save.end(), path.begin()).first ==
                            place->save.end();
    if (!inside) std::fprintf(stderr, "written outside the save folder: %s\n", path.c_str());
    check(inside, "every entry the job makes lies inside the save folder");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "taotu-fuzz-XXXXXX").string();
  check(::mkdtemp(pattern.data()) != nullptr, "a folder of its own");
  place =
      new Place{pattern, fs::path(pattern) / "outer" / "save", fs::path(pattern) / "outer" / "cwd"};
  fs::create_directories(place->save);
  fs::create_directories(place->cwd);
  fs::current_path(place->cwd);  // a relative write would land here and be seen
  proxy = new MemoryProxy;
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy->port());
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    ::setenv(name, address.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  taotu::setFetchLimits(
      {.connectSeconds = 2, .stallSeconds = 2, .totalSeconds = 5, .maxBodyBytes = 1 << 20});
  taotu::openHttpAgent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int options = data[0];
  const std::vector<std::string> in = taotu::fuzz::pieces(data + 1, size - 1, 4);
  proxy->answer(in[1], in[2], in[3]);

  taotu::test::RecordingForm form;
  form.put(taotu::Control::ItemUrlBox, "http://item.fuzz/" + in[0]);
  form.put(taotu::Control::SaveFolderBox, taotu::utf8ToText(place->save.string()));
  form.tick(taotu::Control::PageImagesOption, !(options & 1));
  form.tick(taotu::Control::SmartSortingOption, !(options & 2));
  taotu::Platform platform;
  platform.showMessageBox = [](const taotu::Text&) {};
  platform.startWorker = [](std::function<void()> job) { job(); };
  const taotu::JobKind kind = taotu::dispatchDownload(form, platform);

  // A page job fetches the page at least; a fetch that went anywhere but the proxy shows here.
  check(kind != taotu::JobKind::Page || proxy->requests() > 0,
        "every fetch goes through the proxy on 127.0.0.1");
  checkEverythingInsideTheSaveFolder();
  fs::remove_all(place->save);
  fs::create_directory(place->save);
  return 0;
}
