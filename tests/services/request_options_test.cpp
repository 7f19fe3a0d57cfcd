// A job's request options on the wire: the browser's shape, the Referer of pictures, the
// user's cookies sent only where they belong and never to another job, and the cookies
// file check.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "services/http_fetch.h"
#include "tests/engine/job_harness.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

using test::Reply;
using test::Request;
using test::TempFolder;
using test::TestServer;

std::string asString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

bool isHeader(const std::string& line, const std::string& name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         std::equal(name.begin(), name.end(), line.begin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// The value of the named header, or "-" when the request did not carry it.
std::string header(const Request& request, const std::string& name) {
  for (const std::string& line : request.headers)
    if (isHeader(line, name)) return line.substr(line.find_first_not_of(' ', name.size() + 1));
  return "-";
}

int headerCount(const Request& request, const std::string& name) {
  return static_cast<int>(
      std::count_if(request.headers.begin(), request.headers.end(),
                    [&name](const std::string& line) { return isHeader(line, name); }));
}

// The cookies a request carried, in the order of their names (the order on the wire is
// libcurl's), or "-" for none.
std::string cookies(const Request& request) {
  const std::string value = header(request, "Cookie");
  if (value == "-") return value;
  std::vector<std::string> pairs;
  for (size_t start = 0; start <= value.size();) {
    const size_t end = std::min(value.find("; ", start), value.size());
    pairs.push_back(value.substr(start, end - start));
    start = end + 2;
  }
  std::sort(pairs.begin(), pairs.end());
  std::string sorted;
  for (const std::string& pair : pairs) sorted += (sorted.empty() ? "" : "; ") + pair;
  return sorted;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

const std::string chromeAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/143.0.0.0 Safari/537.36";
const std::string oldAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

TEST(RequestOptions, EachShapeAndKindSendsItsOwnHeaders) {
  TestServer server;
  server.on("/x", {.body = "x"});
  const std::string page = server.url("/item.htm?id=7");
  struct Case {
    const char* name;
    RequestShape shape;
    FetchKind kind;
    std::string line, agent, accept, referer;
    bool encoding, language;
  };
  const std::string pageAccept =
      "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
      "image/apng,*/*;q=0.8";
  const Case cases[] = {
      {"browser page",
       {.browser = true, .referer = page},
       FetchKind::Document,
       "GET /x HTTP/1.1",
       chromeAgent,
       pageAccept,
       "-",
       true,
       true},
      {"browser picture",
       {.browser = true, .referer = page},
       FetchKind::Picture,
       "GET /x HTTP/1.1",
       chromeAgent,
       "*/*",
       page,
       false,
       true},
      {"browser picture without a page",
       {.browser = true},
       FetchKind::Picture,
       "GET /x HTTP/1.1",
       chromeAgent,
       "*/*",
       "-",
       false,
       true},
      {"old shape with a Referer",
       {.referer = page},
       FetchKind::Picture,
       "GET /x HTTP/1.0",
       oldAgent,
       "*/*",
       page,
       false,
       false},
      {"old shape page",
       {.referer = page},
       FetchKind::Document,
       "GET /x HTTP/1.0",
       oldAgent,
       "*/*",
       "-",
       false,
       false},
      // Line breaks in the page's address cannot start headers of their own.
      {"referer with a line break",
       {.browser = true, .referer = page + "\r\nX-Evil: 1#top"},
       FetchKind::Picture,
       "GET /x HTTP/1.1",
       chromeAgent,
       "*/*",
       page + "%0D%0AX-Evil:%201",
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = server.total();
    EXPECT_EQ(asString(fetchAnswer(server.url("/x"), RequestOptions(c.shape), c.kind).body), "x");
    ASSERT_EQ(server.total(), before + 1);
    const Request request = server.requests().back();
    EXPECT_EQ(request.line, c.line);
    EXPECT_EQ(header(request, "User-Agent"), c.agent);
    EXPECT_EQ(headerCount(request, "Accept"), 1);
    EXPECT_EQ(header(request, "Accept"), c.accept);
    EXPECT_EQ(header(request, "Referer"), c.referer);
    EXPECT_EQ(header(request, "Accept-Encoding") != "-", c.encoding);
    EXPECT_EQ(header(request, "Accept-Language") != "-", c.language);
    EXPECT_EQ(header(request, "X-Evil"), "-");
    EXPECT_EQ(header(request, "Cookie"), "-");
  }
}

TEST(RequestOptions, TheBrowserShapeKeepsItsConnectionAndTheDefaultDoesNot) {
  TestServer server;
  server.on("/a", {.body = "a", .keepAlive = true});
  server.on("/b", {.body = "b", .keepAlive = true});
  const RequestOptions browser(RequestShape{.browser = true});
  EXPECT_EQ(asString(fetchAnswer(server.url("/a"), browser, FetchKind::Document).body), "a");
  EXPECT_EQ(asString(fetchAnswer(server.url("/b"), browser, FetchKind::Picture).body), "b");
  EXPECT_EQ(asString(fetchUrl(server.url("/a"))), "a");
  EXPECT_EQ(asString(fetchUrl(server.url("/b"))), "b");

  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].connection, requests[1].connection);
  // The default request neither borrows the browser's connection nor asks to keep its own.
  EXPECT_NE(requests[2].connection, requests[0].connection);
  EXPECT_EQ(requests[2].line, "GET /a HTTP/1.0");
  EXPECT_EQ(requests[3].line, "GET /b HTTP/1.0");
  EXPECT_EQ(header(requests[2], "Connection"), "-");
}

// Cookies as a browser extension exports them: comments, "#HttpOnly_" lines, CRLF ends.
const std::string cookiesFile =
    "# Netscape HTTP Cookie File\r\n"
    "# This is a generated file!  Do not edit.\r\n"
    "\r\n"
    ".taobao.com\tTRUE\t/\tFALSE\t4102444800\tcookie2\tsession-2\r\n"
    "#HttpOnly_.taobao.com\tTRUE\t/\tFALSE\t4102444800\t_tb_token_\ttoken-1\r\n"
    "item.taobao.com\tFALSE\t/detail\tFALSE\t0\tonly_item\tyes\r\n"
    ".taobao.com\tTRUE\t/\tTRUE\t4102444800\tsecure_only\tyes\r\n"
    ".taobao.com\tTRUE\t/\tFALSE\t946684800\texpired\tyes\r\n"
    ".tmall.com\tTRUE\t/\tFALSE\t4102444800\ttmall_id\tt-1\r\n";

TEST(RequestOptions, CookiesGoOnlyWhereDomainAndPathMatch) {
  TestServer server;
  const std::string port = std::to_string(server.port());
  TempFolder folder;
  writeText(folder.path() / "cookies.txt", cookiesFile);
  RequestShape shape{.browser = true, .cookiesFile = folder.text() + "/cookies.txt"};
  for (const char* host : {"item.taobao.com", "www.item.taobao.com", "detail.tmall.com",
                           "img.alicdn.com", "taobao.com.evil.example"})
    shape.resolve.push_back(host + (":" + port + ":127.0.0.1"));
  const RequestOptions options(shape);
  EXPECT_EQ(options.cookieCount(), 5);

  const struct {
    std::string address, cookie;
  } cases[] = {
      {"http://item.taobao.com:" + port + "/detail/item.htm?id=1",
       "_tb_token_=token-1; cookie2=session-2; only_item=yes"},
      {"http://item.taobao.com:" + port + "/detail.htm", "_tb_token_=token-1; cookie2=session-2"},
      {"http://www.item.taobao.com:" + port + "/detail/", "_tb_token_=token-1; cookie2=session-2"},
      {"http://detail.tmall.com:" + port + "/item.htm?id=1", "tmall_id=t-1"},
      {"http://img.alicdn.com:" + port + "/x.jpg", "-"},
      {"http://taobao.com.evil.example:" + port + "/", "-"},
      {server.url("/"), "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const int before = server.total();
    fetchAnswer(c.address, options, FetchKind::Document);
    ASSERT_EQ(server.total(), before + 1);
    EXPECT_EQ(cookies(server.requests().back()), c.cookie);
  }
  // Read, never written back.
  std::ifstream file(folder.path() / "cookies.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), cookiesFile);
}

TEST(RequestOptions, AJobsCookiesReachNoOtherJobAndNoDefaultFetch) {
  TestServer server;
  server.on("/set", {.body = "set", .headers = {"Set-Cookie: from_server=1; Path=/"}});
  TempFolder folder;
  writeText(folder.path() / "cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tfrom_file\t1\n");
  const RequestOptions first(
      RequestShape{.browser = true, .cookiesFile = folder.text() + "/cookies.txt"});
  const RequestOptions second(RequestShape{.browser = true});
  const RequestOptions firstAgain = first;

  const RequestOptions none;
  // All on this one thread, so all on the same handles. Each row: the job, what it fetches,
  // the cookies that request carries.
  const struct {
    const RequestOptions* job;
    std::string target, cookies;
  } steps[] = {
      {&first, "/set", "from_file=1"},
      {&first, "/1", "from_file=1; from_server=1"},
      {&second, "/2", "-"},
      {&none, "/3", "-"},
      {&second, "/set", "-"},
      {&firstAgain, "/4", "from_file=1; from_server=1"},
      {&second, "/5", "from_server=1"},
      {&none, "/6", "-"},
      {nullptr, "/7", "-"},
      // Options that are gone leave nothing behind on the thread's handles.
      {&second, "/8", "from_server=1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.target);
    const int before = server.total();
    if (step.job)
      fetchAnswer(server.url(step.target), *step.job, FetchKind::Picture);
    else
      fetchAnswer(server.url(step.target), RequestOptions({.browser = true}), FetchKind::Picture);
    ASSERT_EQ(server.total(), before + 1);
    EXPECT_EQ(cookies(server.requests().back()), step.cookies);
  }
}

TEST(RequestOptions, OneJobFetchesOnManyThreadsAtOnce) {
  TestServer server;
  TempFolder folder;
  writeText(folder.path() / "cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tshared\n");
  const RequestOptions options(RequestShape{
      .browser = true, .cookiesFile = folder.text() + "/cookies.txt", .referer = "http://p/"});
  const int threads = 8;
  const int each = 6;
  for (int t = 0; t < threads; ++t)
    for (int i = 0; i < each; ++i) {
      const std::string target = "/" + std::to_string(t) + "-" + std::to_string(i);
      server.on(target, {.body = target + std::string(20000, 'x'),
                         .headers = {"Set-Cookie: t" + std::to_string(t) + "=" + std::to_string(i) +
                                     "; Path=/"},
                         .keepAlive = true});
    }
  std::vector<std::string> wrong(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        const std::string target = "/" + std::to_string(t) + "-" + std::to_string(i);
        const FetchAnswer answer = fetchAnswer(server.url(target), options, FetchKind::Picture);
        if (!isFetched(answer) || asString(answer.body) != target + std::string(20000, 'x'))
          wrong[t] += target + " ";
      }
    });
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[t], "") << t;
  ASSERT_EQ(server.total(), threads * each);
  for (const Request& request : server.requests())
    EXPECT_NE(header(request, "Cookie").find("session=shared"), std::string::npos);
}

TEST(RequestOptions, TheAddressesOfARedirectChainAreKept) {
  TestServer server;
  server.redirect("/a", server.url("/b"));
  server.redirect("/b", "/c", 301);
  server.on("/c", {.body = "c"});
  for (const RequestOptions& options : {RequestOptions(), RequestOptions({.browser = true})}) {
    const FetchAnswer answer = fetchAnswer(server.url("/a"), options, FetchKind::Document);
    EXPECT_EQ(asString(answer.body), "c");
    EXPECT_EQ(answer.finalAddress, server.url("/c"));
    EXPECT_EQ(answer.redirects, (TextList{server.url("/a"), server.url("/b")}));
  }

  const FetchAnswer plain = fetchAnswer(server.url("/c#part"));
  EXPECT_EQ(plain.finalAddress, server.url("/c"));
  EXPECT_TRUE(plain.redirects.empty());

  // A redirect to where nobody answers keeps the address it could not reach.
  const std::string nowhere = test::closedOrigin() + "/login.htm?from=a%20b";
  server.redirect("/away", nowhere);
  const FetchAnswer away = fetchAnswer(server.url("/away"));
  EXPECT_FALSE(away.complete);
  EXPECT_EQ(away.finalAddress, nowhere);
  EXPECT_EQ(away.redirects, TextList{server.url("/away")});

  EXPECT_EQ(fetchAnswer("ftp://127.0.0.1/").finalAddress, "");
}

TEST(RequestOptions, NoFetchReadsALocalFile) {
  TestServer server;
  TempFolder folder;
  writeText(folder.path() / "secret.html", "local secret");
  const std::string path = folder.path().string() + "/secret.html";
  server.redirect("/to-file", "file://" + path);
  const RequestOptions options(RequestShape{.browser = true});
  for (const std::string& address :
       {"file://" + path, "file://localhost" + path, "FILE://" + path, path,
        std::filesystem::relative(path).string(), "//" + path, server.url("/to-file")}) {
    SCOPED_TRACE(address);
    for (const FetchKind kind : {FetchKind::Document, FetchKind::Picture}) {
      const FetchAnswer answer = fetchAnswer(address, options, kind);
      EXPECT_EQ(asString(answer.body).find("local secret"), std::string::npos);
      EXPECT_FALSE(isFetched(answer));
    }
    EXPECT_EQ(asString(fetchUrl(address)).find("local secret"), std::string::npos);
  }
}

TEST(CookiesFile, IsCheckedForReadableUnexpiredCookies) {
  TempFolder folder;
  const auto at = [&folder](const std::string& name) { return folder.path() / name; };
  writeText(at("good.txt"), cookiesFile);
  writeText(at("empty.txt"), "");
  writeText(at("comments.txt"), "# Netscape HTTP Cookie File\n# nothing here\n");
  writeText(at("expired.txt"), ".taobao.com\tTRUE\t/\tFALSE\t946684800\told\t1\n");
  writeText(at("json.txt"), R"([{"domain":".taobao.com","name":"cookie2","value":"x"}])");
  writeText(at("-"), ".taobao.com\tTRUE\t/\tFALSE\t0\tdash\t1\n");
  std::filesystem::create_directory(at("folder"));
  writeText(at("unreadable.txt"), cookiesFile);
  std::filesystem::permissions(at("unreadable.txt"), std::filesystem::perms::none);
  const bool rootReadsAll = ::geteuid() == 0;

  using Outcome = CookiesCheck::Outcome;
  const struct {
    std::string name;
    Outcome outcome;
    int count;
  } cases[] = {
      {"good.txt", Outcome::Ok, 5},
      {"empty.txt", Outcome::NoCookie, 0},
      {"comments.txt", Outcome::NoCookie, 0},
      {"expired.txt", Outcome::NoCookie, 0},
      {"json.txt", Outcome::NoCookie, 0},
      {"missing.txt", Outcome::Unreadable, 0},
      {"folder", Outcome::Unreadable, 0},
      {"", Outcome::Unreadable, 0},
      {"unreadable.txt", rootReadsAll ? Outcome::Ok : Outcome::Unreadable, rootReadsAll ? 5 : 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CookiesCheck check =
        checkCookiesFile(c.name.empty() ? Text() : utf8ToText(at(c.name).string()));
    EXPECT_EQ(check.outcome, c.outcome);
    EXPECT_EQ(check.count, c.count);
  }

  // A relative "-" names a file, never standard input.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const CookiesCheck dash = checkCookiesFile("-");
  std::filesystem::current_path(before);
  EXPECT_EQ(dash.outcome, Outcome::Ok);
  EXPECT_EQ(dash.count, 1);
}

}  // namespace
}  // namespace taotu
