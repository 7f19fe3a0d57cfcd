// Servers that answer too slowly, without end or with bodies that inflate without end: every
// fetch ends within its limits, a picture goes to disk as it arrives, a document holds nothing
// beyond its bound.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/encoding.h"
#include "services/http_fetch.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

using test::Reply;
using test::TestServer;

// Copies a body into a string so it can be compared with the expected text.
std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The output of a shell command: how a compressed body is made with the system's own tools.
std::string commandOutput(const std::string& command) {
  // Reads the command's whole output in 64 KiB pieces until fread gives zero; if popen fails the
  // result is empty.
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, got);
  pclose(pipe);
  return output;
}

std::string fileText(const std::filesystem::path& path) {
  // Binary mode returns the stored bytes unchanged for comparison.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "taotu-body-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; the destructor removes the folder with everything in
    // it.
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  // The same path as Text, the form the fetch calls take for a destination folder.
  Text text() const { return utf8ToText(path_.string()); }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Limits short enough for a test: a second without a byte, under 1 KB/s over a second.
class HostileServers : public testing::Test {
 protected:
  void SetUp() override {
    // The current limits are kept and put back in TearDown, because setFetchLimits changes them
    // for the fetches that follow.
    saved_ = fetchLimits();
    FetchLimits limits = saved_;
    limits.connectSeconds = 2;
    limits.lowSpeedSeconds = 1;
    // A 1 MiB document bound, which ADocumentBeyondItsBoundKeepsNothing serves exactly.
    limits.maxDocumentBytes = 1 << 20;
    setFetchLimits(limits);
  }
  void TearDown() override { setFetchLimits(saved_); }
  FetchLimits saved_;
};

TEST_F(HostileServers, ATransferBelowTheSpeedFloorEndsLikeAStalledOne) {
  TestServer server;
  // A byte a second keeps the stall limit from ever firing: only the speed floor ends it.
  server.on("/trickle", {.body = std::string(600, 't'), .trickleMillis = 1000});
  server.on("/silent", {.body = "late", .stallMillis = 60000});
  // Each target is fetched with browser-shaped options as a picture and with the default request,
  // so both paths must honour the limits.
  const RequestOptions browser(RequestShape{.browser = true});
  for (const char* target : {"/trickle", "/silent"})
    for (const RequestOptions* options : {&browser, static_cast<const RequestOptions*>(nullptr)}) {
      SCOPED_TRACE(target);
      const FetchAnswer answer = options
                                     ? fetchAnswer(server.url(target), *options, FetchKind::Picture)
                                     : fetchAnswer(server.url(target));
      // Neither fetch is complete, and fewer than 600 bytes arrive; at a byte a second the whole
      // trickle would take ten minutes.
      EXPECT_FALSE(answer.complete);
      EXPECT_LT(answer.body.size(), 600u);
    }
}

TEST_F(HostileServers, APictureGoesToDiskAndIsNamedOnlyWhenStored) {
  TestServer server;
  // 300002 bytes in all, large enough that the body goes to disk rather than memory.
  const std::string picture = std::string("\xFF\xD8", 2) + std::string(300000, 'p');
  server.on("/a.jpg", {.body = picture});
  Folder folder;
  const RequestOptions options(RequestShape{.keepConnection = true});
  {
    const FetchAnswer answer =
        fetchAnswer(server.url("/a.jpg"), options, FetchKind::Picture, folder.text());
    ASSERT_TRUE(isFetched(answer));
    EXPECT_TRUE(answer.body.empty());
    ASSERT_TRUE(answer.file);
    EXPECT_EQ(answer.file->size(), picture.size());
    ASSERT_EQ(folder.names().size(), 1u);
    // While the answer lives, the folder's only entry is its temporary file, named with the
    // .taotu- prefix.
    EXPECT_EQ(folder.names().front().rfind(".taotu-", 0), 0u);

    std::filesystem::create_directory(folder.path() / "sub");
    std::ofstream(folder.path() / "taken.jpg") << "mine";
    // storeBody does not replace an existing file, so taken.jpg keeps its content.
    EXPECT_FALSE(storeBody(answer, folder.text() + "/taken.jpg"));
    EXPECT_TRUE(storeBody(answer, folder.text() + "/sub/1.jpg"));
    // A second ask of the same answer gets a copy of its own.
    EXPECT_TRUE(storeBody(answer, folder.text() + "/2.jpg"));
    // The name now exists, so the second store fails by the same rule as taken.jpg.
    EXPECT_FALSE(storeBody(answer, folder.text() + "/2.jpg"));
  }
  // Once the answer leaves scope its temporary file is gone; only the stored copies, sub and
  // taken.jpg remain.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"2.jpg", "sub", "taken.jpg"}));
  EXPECT_EQ(fileText(folder.path() / "sub/1.jpg"), picture);
  EXPECT_EQ(fileText(folder.path() / "2.jpg"), picture);
  EXPECT_EQ(fileText(folder.path() / "taken.jpg"), "mine");
}

TEST_F(HostileServers, APictureThatDoesNotArriveWholeLeavesNoFile) {
  TestServer server;
  server.on("/endless.jpg",
            {.body = std::string(65536, 'e'), .contentLength = false, .endless = true});
  server.on("/short.jpg", {.body = "only this", .announcedLength = 1L << 30});
  server.on("/trickle.jpg", {.body = std::string(100, 't'), .trickleMillis = 1000});
  FetchLimits limits = fetchLimits();
  // A 4 MiB body limit; the endless reply must stop at or below it.
  limits.maxBodyBytes = 4 << 20;
  setFetchLimits(limits);
  Folder folder;
  const RequestOptions options(RequestShape{.keepConnection = true});
  // Three ways a picture fails to arrive whole: no end at all, fewer bytes than announced, and too
  // slow a transfer.
  for (const char* target : {"/endless.jpg", "/short.jpg", "/trickle.jpg"}) {
    SCOPED_TRACE(target);
    {
      const FetchAnswer answer =
          fetchAnswer(server.url(target), options, FetchKind::Picture, folder.text());
      // The answer is not fetched, yet it still holds its partial file, no larger than the limit,
      // and nothing in memory.
      EXPECT_FALSE(isFetched(answer));
      ASSERT_TRUE(answer.file);
      EXPECT_LE(answer.file->size(), size_t{4} << 20);
      EXPECT_TRUE(answer.body.empty());
    }
    // With the answer gone, the folder is empty again, so a partial picture never gets a name.
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
  }
}

TEST_F(HostileServers, ADocumentBeyondItsBoundKeepsNothing) {
  TestServer server;
  server.on("/endless.htm",
            {.body = std::string(65536, 'e'), .contentLength = false, .endless = true});
  server.on("/page.htm", {.body = std::string(1 << 20, 'p')});
  const RequestOptions browser(RequestShape{.browser = true});
  // Both the browser-shaped document fetch and the default one are checked.
  for (const RequestOptions* options : {&browser, static_cast<const RequestOptions*>(nullptr)}) {
    const FetchAnswer endless =
        options ? fetchAnswer(server.url("/endless.htm"), *options, FetchKind::Document)
                : fetchAnswer(server.url("/endless.htm"));
    EXPECT_FALSE(endless.complete);
    // The endless document is dropped whole rather than keeping the first bound's worth of it.
    EXPECT_TRUE(endless.body.empty());
    // A document of exactly the bound is kept whole.
    EXPECT_EQ(fetchUrl(server.url("/page.htm")).size(), size_t{1} << 20);
  }
}

TEST_F(HostileServers, ACompressedDocumentIsInflatedOnlyUpToItsBound) {
  TestServer server;
  struct Bomb {
    const char* encoding;
    const char* tool;
  };
  const std::string page = "<html><body>" + std::string(5000, 'x') + "</body></html>";
  const RequestOptions browser(RequestShape{.browser = true});
  int tried = 0;
  for (const Bomb& bomb : {Bomb{"gzip", "gzip -c"}, Bomb{"zstd", "zstd -q -c"}}) {
    SCOPED_TRACE(bomb.encoding);
    const std::string tool = bomb.tool;
    // Only the program name before the first space is looked up; a missing tool skips its encoding
    // instead of failing the test.
    if (std::system(("command -v " + tool.substr(0, tool.find(' ')) + " >/dev/null").c_str()) != 0)
      continue;
    ++tried;
    // Two hundred million zero bytes squeezed into a small body that would inflate far beyond the
    // 1 MiB document bound.
    const std::string bombBody = commandOutput("head -c 200000000 /dev/zero | " + tool);
    // The page holds only markup and x characters, so it passes through the single quotes
    // unchanged.
    const std::string small = commandOutput("printf '%s' '" + page + "' | " + tool);
    const std::string header = std::string("Content-Encoding: ") + bomb.encoding;
    server.on(std::string("/bomb-") + bomb.encoding, {.body = bombBody, .headers = {header}});
    server.on(std::string("/page-") + bomb.encoding, {.body = small, .headers = {header}});
    const FetchAnswer inflated = fetchAnswer(server.url(std::string("/bomb-") + bomb.encoding),
                                             browser, FetchKind::Document);
    // Inflation stops at the bound, and the answer comes back incomplete and empty.
    EXPECT_FALSE(inflated.complete);
    EXPECT_TRUE(inflated.body.empty());
    const FetchAnswer sound = fetchAnswer(server.url(std::string("/page-") + bomb.encoding),
                                          browser, FetchKind::Document);
    EXPECT_TRUE(isFetched(sound));
    EXPECT_EQ(asString(sound.body), page);
  }
  // The test counts as skipped, not passed, when neither tool could run.
  if (tried == 0) GTEST_SKIP() << "neither gzip nor zstd is installed";
}

}  // namespace
}  // namespace taotu
