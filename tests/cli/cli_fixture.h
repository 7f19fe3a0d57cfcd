// The fixture of taotu-cli's end-to-end tests: the built program run in a folder of its own
// against a server on 127.0.0.1, with what it printed, its exit status and the tree it left.
// Literals here are UTF-8, as the program's output and file names are.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/todays_eras.h"
#include "tests/support/test_server.h"

namespace fs = std::filesystem;
using taotu::test::fixture;
using taotu::test::Reply;
using taotu::test::TestServer;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeAll(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every file under the folder: its path relative to the folder, and its bytes.
inline std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = readAll(entry.path());
  return files;
}

// How a run differs from the plain one: more environment, standard error on a terminal.
struct RunWith {
  std::vector<std::pair<std::string, std::string>> env{};
  bool terminal = false;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("taotu-cli-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(work());
    const std::string origin = server_.url("");
    auto serve = [&](const std::string& target, const std::string& body) {
      Reply reply;
      reply.body = replaced(body, "@ORIGIN@", origin);
      server_.on(target, reply);
    };
    serve("/cli/item.htm?id=123", fixture("cli_item.html"));
    serve("/cli/desc.js?id=123", fixture("cli_desc.js"));
    serve("/cli/style.css", fixture("cli_style.css"));
    serve("/cli/main1.jpg", "main picture one");
    serve("/cli/main2.jpg", "main picture two");
    serve("/cli/desc1.gif", "GIF89a description");
    serve("/cli/bg.png", "\x89PNG background");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The folder the program runs in; its standard streams live beside it, not inside.
  fs::path work() const { return root_ / "work"; }
  std::string url(const std::string& target) const { return server_.url(target); }

  Outcome run(const std::vector<std::string>& args, const std::string& input = "",
              const RunWith& with = {}) {
    writeAll(root_ / "stdin", input);
    std::vector<char*> argv{const_cast<char*>(TAOTU_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string in = root_ / "stdin", out = root_ / "stdout", err = root_ / "stderr";
    // No config file of the machine's user is read: the tests' own folder stands in.
    const std::string config = root_ / "config";
    int terminal = -1, terminalSide = -1;
    if (with.terminal) {
      winsize size{.ws_row = 24, .ws_col = 200, .ws_xpixel = 0, .ws_ypixel = 0};
      if (::openpty(&terminal, &terminalSide, nullptr, nullptr, &size) != 0) return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(work().c_str()) != 0) ::_exit(126);
      ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      for (const auto& [name, value] : with.env) ::setenv(name.c_str(), value.c_str(), 1);
      ::dup2(::open(in.c_str(), O_RDONLY), 0);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(with.terminal ? terminalSide : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
             2);
      if (with.terminal) {
        ::close(terminal);
        ::close(terminalSide);
      }
      ::execv(TAOTU_CLI, argv.data());
      ::_exit(127);
    }
    std::string seen;
    if (with.terminal) {
      ::close(terminalSide);
      // Read as it comes, so that a full terminal never holds the program up; the read ends
      // with an error once the program has gone and its side is closed.
      char buffer[4096];
      for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, got);
      ::close(terminal);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out),
            with.terminal ? seen : readAll(err)};
  }

  TestServer server_;
  fs::path root_;
};

// The 2015 item page of today's pages with its description, style sheet and pictures.
class TodaysCliTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    for (const taotu::test::Era& era : taotu::test::eras())
      if (era.page.fixture == "taobao2015.html") era_ = era;
    const std::string origin = url("");
    for (const auto* document : {&era_.page, &era_.description, &era_.sheet})
      server_.on(document->target,
                 {.body = taotu::test::withServer(fixture("todays/" + document->fixture), origin)});
    for (const auto* pictures : {&era_.item, &era_.described, &era_.sheetPictures})
      for (const taotu::PictureCandidate& picture : *pictures)
        server_.on(picture.address, {.body = "picture " + picture.address});
    server_.on("/refused.htm?id=1", {.body = fixture("refused_slider.html")});
  }
  // The era's page names a video, which these runs leave out: they are about its pictures
  // (TodaysCliTest.TheVideoIsStoredUnlessLeftOutAndJsonTellsTheFacts takes it).
  Outcome run(std::vector<std::string> args, const std::string& input = "",
              const RunWith& with = {}) {
    args.insert(args.begin(), "--no-video");
    return CliTest::run(args, input, with);
  }
  std::string itemUrl() const { return url(era_.page.target); }
  // Every picture address the job logs, one a line: the item's, the description's own, the
  // sheet's.
  std::string pictureLines() const {
    std::string lines;
    for (const auto* pictures : {&era_.item, &era_.described, &era_.sheetPictures})
      for (const taotu::PictureCandidate& picture : *pictures)
        if (pictures == &era_.item ||
            std::find(era_.item.begin(), era_.item.end(), picture) == era_.item.end())
          lines += url(picture.address) + "\n";
    return lines;
  }
  taotu::test::Era era_;
};

}  // namespace
