// What the whole-job tests share: a fresh save folder, fixtures served with the server's own
// address filled in, pictures with recognisable bytes, and the saved tree read back whole.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/page_job.h"
#include "form/form_jobs.h"
#include "services/encoding.h"
#include "tests/support/killed_writer.h"
#include "tests/support/recording_form.h"
#include "tests/support/test_server.h"

namespace taotu::test {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "taotu-job-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  Text text() const { return utf8ToText(path_.string()); }

 private:
  std::filesystem::path path_;
};

// Every entry under root by its relative path (GBK, "/" between names): a folder maps to
// "<folder>", a file to its bytes.
inline std::map<Text, std::string> savedTree(const std::filesystem::path& root) {
  std::map<Text, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const Text name = utf8ToText(std::filesystem::relative(entry.path(), root).generic_string());
    if (entry.is_directory()) {
      tree[name] = "<folder>";
    } else {
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      tree[name] = bytes.str();
    }
  }
  return tree;
}

// Bytes no two pictures share, a zero byte among them.
inline std::string pictureBytes(const std::string& target) {
  return std::string("\xFF\xD8", 2) + target + std::string("\0\x01", 2);
}

inline std::string withOrigin(std::string text, const std::string& origin) {
  const std::string placeholder = "{{ORIGIN}}";
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + origin.size()))
    text.replace(at, placeholder.size(), origin);
  return text;
}

// "http://127.0.0.1:PORT" of a port nobody listens on. The probe socket stays bound (never
// listening) until the process ends, so a server of another test cannot take the port.
inline std::string closedOrigin() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// A server that answers with fixtures and pictures.
class Site {
 public:
  std::string origin() const { return server.url(""); }
  std::string page(const std::string& fixtureName) const {
    return withOrigin(fixture(fixtureName), origin());
  }
  void serve(const std::string& target, const std::string& fixtureName) {
    server.on(target, Reply{.body = page(fixtureName)});
  }
  void pictures(const std::vector<std::string>& targets) {
    for (const std::string& target : targets)
      server.on(target, Reply{.body = pictureBytes(target)});
  }
  // The item fixture under each of the targets: main pictures, the first description marker
  // and two style sheets at page links 3 and 7, with every picture they name.
  void serveItem(const std::vector<std::string>& itemTargets) {
    for (const std::string& target : itemTargets) serve(target, "item.html");
    serve("/desc/1.js", "desc1.js");
    serve("/css/one.css", "one.css");
    serve("/css/two.css?t=2", "two.css");
    pictures({"/img/main1.jpg",
              "/img/main2.jpg",
              "/img/attr1.jpg",
              "/img/sku.jpg",
              "/img/logo.png",
              "/img/anim.gif",
              "/d/a.jpg_310x310.jpg",
              "/d/b.gif",
              "/d/c.png",
              "/d/bg.jpg",
              "/d/p1.jpg",
              "/d/p2.jpg",
              "/d/p3.jpg",
              "/d/p4.jpg",
              "/d/p5.jpg",
              "/d/p6.jpg",
              "/d/p7.jpg",
              "/c/bg1.jpg",
              "/c/icon.png",
              "/c/q.png",
              "/c/bg1.jpg_40x40.jpg",
              "/c/two1.jpg",
              "/c/two2.png",
              "/c/two3.png"});
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> all;
    for (const Request& request : server.requests()) all.push_back(request.target());
    return all;
  }
  TestServer server;
};

// Runs a page job on a worker thread of its own, as the window does, and waits for it.
inline void runPageJob(MainForm& form, const JobSettings& settings = {},
                       const FormListeners& listeners = {}) {
  std::thread worker([&form, settings, listeners] { pageJob(form, settings, listeners); });
  worker.join();
}

inline RecordingForm& prepare(RecordingForm& form, const std::string& itemUrl,
                              const TempFolder& saveFolder) {
  form.put(Control::ItemUrlBox, itemUrl);
  form.put(Control::SaveFolderBox, saveFolder.text());
  return form;
}

// Each call on one line; the save folder, which differs from run to run, as "<save>".
inline std::vector<std::string> rendered(const std::vector<FormCall>& calls,
                                         const Text& saveFolder) {
  std::vector<std::string> lines;
  for (const FormCall& call : calls)
    lines.push_back(call.operation + " " + std::to_string(static_cast<int>(call.control)) + " " +
                    std::to_string(call.number) + " " +
                    replaceAll(call.text, saveFolder, "<save>"));
  return lines;
}

// Empty when both are the same; else where they part, briefly.
inline std::string firstDifference(const std::vector<std::string>& got,
                                   const std::vector<std::string>& expected) {
  for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    const std::string a = i < got.size() ? got[i] : "(none)";
    const std::string b = i < expected.size() ? expected[i] : "(none)";
    if (a != b)
      return "call " + std::to_string(i) + ": " + a.substr(0, 200) + " instead of " +
             b.substr(0, 200);
  }
  return "";
}

// "新下载：1个文件" … "新下载：last个文件", after the empty text of the set-up.
inline std::vector<Text> statusTexts(int last) {
  std::vector<Text> texts{""};
  for (int n = 1; n <= last; ++n) texts.push_back("新下载：" + std::to_string(n) + "个文件");
  return texts;
}

}  // namespace taotu::test
