// A refused item page in each of its forms, as a body and as the address it led to; and
// real item pages that mention those forms without being refused.
#include "engine/refusal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/saved_page.h"
#include "services/encoding.h"
#include "tests/engine/job_harness.h"
#include "tests/support/test_server.h"

namespace taotu {
namespace {

using test::TestServer;

// Copies the characters unchanged into the byte type refusalOf reads.
Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Maps a refusal to its name, so a failing EXPECT_STREQ prints the name instead of a number; any
// value outside the four gives "?".
const char* nameOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return "None";
    case Refusal::Login:
      return "Login";
    case Refusal::Check:
      return "Check";
    case Refusal::Deny:
      return "Deny";
  }
  return "?";
}

// Used as the page's own address, so only the body or the addresses passed along can make a case
// refused.
const std::string item = "https://item.taobao.com/item.htm?id=520000000000";

TEST(Refusal, EachBodyFormIsRecognised) {
  const struct {
    const char* name;
    std::string body;
    Refusal refusal;
  } cases[] = {
      {"slider page, UTF-8", test::fixture("refused_slider.html"), Refusal::Check},
      {"slider page, GBK", utf8ToText(test::fixture("refused_slider.html")), Refusal::Check},
      {"slider wrapper", "<html><body><div id=\"nc_1_wrapper\" class=\"nc_wrapper\"></div>",
       Refusal::Check},
      {"baxia dialog, single quotes", "<div style='x' id='baxia-dialog'>", Refusal::Check},
      {"class among others, capitals", "<DIV CLASS=\"nc-wrap nc-container  tb\">", Refusal::Check},
      {"unquoted id", "<span id=nocaptcha>", Refusal::Check},
      {"punish JSON",
       R"({"rgv587_flag":"sm","url":"//item.taobao.com/_____tmd_____/punish?x5secdata=x5&x5step=1"})",
       Refusal::Check},
      {"deny JSON", R"({"rgv587_flag":"sm","url":"https://www.taobao.com/markets/bx/deny_h5"})",
       Refusal::Deny},
      {"escaped deny JSON in a callback, spaced",
       " mtopjsonp3( { \"rgv587_flag\" : \"sm\", \"url\" : "
       "\"https:\\/\\/bixi.alicdn.com\\/punish\\/punish:resource:template:taobao:default.html?"
       "x5secdata=x&action=deny\" })",
       Refusal::Deny},
      {"JSON leading to the login page, with a byte-order mark",
       "\xEF\xBB\xBF{\"url\":\"https://login.taobao.com/member/"
       "login.jhtml\",\"rgv587_flag\":\"sm\"}",
       Refusal::Login},
      {"JSON without an address", R"({"rgv587_flag":"sm"})", Refusal::Check},
  };
  // The list of addresses passed on the way is empty, so only the body decides.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(nameOf(refusalOf(bytesOf(c.body), item, {})), nameOf(c.refusal));
  }
}

TEST(Refusal, EachAddressFormIsRecognisedAtTheEndOrOnTheWay) {
  const struct {
    std::string address;
    Refusal refusal;
  } cases[] = {
      {"https://login.taobao.com/member/login.jhtml?redirectURL=https%3A%2F%2Fitem.taobao.com",
       Refusal::Login},
      {"https://login.tmall.com/?redirectURL=x", Refusal::Login},
      {"https://login.1688.com/member/signin.htm", Refusal::Login},
      {"http://LOGIN.TAOBAO.COM:8080/member/login.jhtml", Refusal::Login},
      {"https://login.m.taobao.com/login.htm", Refusal::Login},
      {"https://item.taobao.com/_____tmd_____/punish?x5secdata=abc&x5step=2", Refusal::Check},
      {"https://detail.tmall.com/item.htm/_____tmd_____/punish?x5secdata=a&action=deny",
       Refusal::Deny},
      {"https://bixi.alicdn.com/punish/punish:resource:template:tmall:default.html?x5secdata=x",
       Refusal::Check},
      {"https://bixi.alicdn.com/punish/punish:resource:template:tmall:default.html?x5secdata=x"
       "&action=deny",
       Refusal::Deny},
      {"https://www.taobao.com/markets/bx/deny_h5", Refusal::Deny},
      {"https://www.taobao.com/markets/bx/deny_h5.html?uuid=1", Refusal::Deny},
      // A punish page on whatever host serves it.
      {"https://h5api.m.taobao.com/punish?x5secdata=x&x5step=1", Refusal::Check},
      {"https://detail.tmall.com/punish/punish:resource:template:tmall:default.html?x5secdata=x",
       Refusal::Check},
      {"https://sec.1688.com/punish.htm?action=deny&x5secdata=x", Refusal::Deny},
  };
  // The body carries no refusal marker, so in the first check only the final address decides.
  const Bytes itemPage = bytesOf("<html><body><div id=\"J_ImgBooth\"></div></body></html>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_STREQ(nameOf(refusalOf(itemPage, c.address, {item})), nameOf(c.refusal));
    // A fetch that broke off at the next step still passed through it.
    EXPECT_STREQ(nameOf(refusalOf({}, "https://sec.example/next", {item, c.address})),
                 nameOf(c.refusal));
  }
}

// Each case has a marker in the body or the address that must not count: the flag missing or
// different, a host only in the query or only as a suffix, "punish" as a picture name or a longer
// path segment, or a marker inside an unclosed tag, comment or script.
TEST(Refusal, RealItemPagesThatMentionTheFormsAreNotRefused) {
  const std::string gbk = test::fixture("refusal_item_gbk.html");
  const struct {
    const char* name;
    std::string body;
    std::string address;
  } cases[] = {
      {"GBK item page", gbk, item},
      {"the same page in UTF-8", textToUtf8(gbk), item},
      {"JSON without the flag", R"({"itemId":"1","url":"//item.taobao.com/_____tmd_____/punish"})",
       item},
      {"JSON with another flag", R"({"rgv587_flag":"ok"})", item},
      {"empty body", "", item},
      {"a login host in the query", "<html></html>",
       "https://item.taobao.com/item.htm?id=1&from=login.taobao.com"},
      {"a host that only ends like one", "<html></html>", "https://notlogin.taobao.com/x"},
      {"punish only in a picture's name", "<html></html>",
       "https://img.alicdn.com/imgextra/punish/deny.jpg"},
      {"a path that only starts like one", "<html></html>",
       "https://img.alicdn.com/punishment/deny.jpg?action=deny"},
      {"an unclosed tag", "<div id=\"nocaptch", item},
      {"an unclosed comment", "<!-- <div id=\"nocaptcha\">", item},
      {"an unclosed script", "<script>var x='<div id=\"nocaptcha\">'", item},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(nameOf(refusalOf(bytesOf(c.body), c.address, {})), "None");
  }
}

// On the wire: the item page's redirect leads to the form, each host named in the redirect
// answered by the test server (or by nobody) through the job's own name table.
TEST(Refusal, ARedirectToEachFormIsSeenThroughTheFetch) {
  TestServer server;
  const std::string port = std::to_string(server.port());
  const std::string closed = test::closedOrigin();
  // The closed origin's port is everything after its last colon.
  const std::string closedPort = closed.substr(closed.rfind(':') + 1);
  RequestShape shape{.browser = true};
  // Each entry has the host:port:address form, so every named host on the test server's port
  // reaches the loopback server.
  for (const char* host : {"item.taobao.com", "login.taobao.com", "login.tmall.com",
                           "login.1688.com", "bixi.alicdn.com", "www.taobao.com"})
    shape.resolve.push_back(host + (":" + port + ":127.0.0.1"));
  // The same login host on the closed port resolves to loopback where nothing listens, so the
  // redirect in /r8 fails to connect.
  shape.resolve.push_back("login.taobao.com:" + closedPort + ":127.0.0.1");
  // Every fetch below uses these options, so each redirect target resolves through this name
  // table.
  const RequestOptions options(shape);

  const auto at = [&port](const std::string& host, const std::string& target) {
    return "http://" + host + ":" + port + target;
  };
  // A real item page in GBK: a redirect to it must give None.
  server.on("/item.htm?id=1", {.body = test::fixture("refusal_item_gbk.html")});
  server.on("/slider.htm?id=2", {.body = test::fixture("refused_slider.html")});
  server.on("/json.htm?id=3",
            {.body = R"({"rgv587_flag":"sm","url":"https://www.taobao.com/markets/bx/deny_h5"})"});
  const struct {
    std::string target, location;
    Refusal refusal;
  } cases[] = {
      {"/r1", at("login.taobao.com", "/member/login.jhtml?redirectURL=x"), Refusal::Login},
      {"/r2", at("login.tmall.com", "/?redirectURL=x"), Refusal::Login},
      {"/r3", at("login.1688.com", "/member/signin.htm"), Refusal::Login},
      {"/r4", "/_____tmd_____/punish?x5secdata=abc&x5step=1", Refusal::Check},
      {"/r5", at("bixi.alicdn.com", "/punish/punish:resource:template:taobao:default.html?x=1"),
       Refusal::Check},
      {"/r6", at("bixi.alicdn.com", "/punish/p.html?x5secdata=x&action=deny"), Refusal::Deny},
      {"/r7", at("www.taobao.com", "/markets/bx/deny_h5"), Refusal::Deny},
      {"/r8", "http://login.taobao.com:" + closedPort + "/member/login.jhtml", Refusal::Login},
      {"/r9", at("item.taobao.com", "/r1"), Refusal::Login},
      {"/r10", at("item.taobao.com", "/item.htm?id=1"), Refusal::None},
      {"/r11", "/slider.htm?id=2", Refusal::Check},
      {"/r12", "/json.htm?id=3", Refusal::Deny},
  };
  // All redirects are registered before any fetch, so a chain like /r9 to /r1 finds its next step.
  for (const auto& c : cases) server.redirect(c.target, c.location);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const int before = server.total();
    const FetchAnswer answer =
        fetchAnswer(at("item.taobao.com", c.target), options, FetchKind::Document);
    // At least the first request must reach the server; redirected hops that stay on the server
    // add more.
    EXPECT_GE(server.total(), before + 1);
    // This overload reads the whole answer: body, final address and the addresses on the way.
    EXPECT_STREQ(nameOf(refusalOf(answer)), nameOf(c.refusal));
  }
}

// Pieces the hand-written readers look for, put together at random and cut off anywhere:
// whatever comes, they end, and read nothing outside the text.
TEST(Refusal, PagesMadeOfTheReadersOwnPiecesNeverTripThem) {
  const std::string pieces[] = {"<",
                                ">",
                                "'",
                                "\"",
                                "=",
                                " ",
                                "/",
                                "id",
                                "class",
                                "nocaptcha",
                                "nc-container",
                                "<div",
                                "<script",
                                "</script",
                                "<style",
                                "</style",
                                "<!--",
                                "-->",
                                "{",
                                "(",
                                "cb",
                                "\"rgv587_flag\"",
                                ":",
                                "\"sm\"",
                                "\"url\"",
                                "\\/",
                                "//",
                                "login.taobao.com",
                                "/punish",
                                "action=deny",
                                "<link",
                                "rel=canonical",
                                "href",
                                "<meta",
                                "property=og:url",
                                "content",
                                "<!-- saved from url=(",
                                ")",
                                "https://a.example/",
                                "&amp;",
                                "\xB1",
                                "\xEF\xBB\xBF"};
  // A fixed seed makes all 3000 rounds build the same pages on every run.
  std::mt19937 random(20261212);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    // Up to 39 pieces per page.
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) page += pieces[random() % std::size(pieces)];
    // Cuts the page to a random length from 0 to its full size, which can split a piece, including
    // the multi-byte ones.
    page.resize(random() % (page.size() + 1));
    // The same text serves as body, final address and address on the way, to exercise every reader
    // at once.
    const Refusal refusal = refusalOf(bytesOf(page), page, {page});
    // Any refusal other than None must have a message to show.
    EXPECT_TRUE(refusal == Refusal::None || !refusalMessage(refusal).empty());
    const Text address = savedPageAddress(page);
    // The page is streamed with a failing check, so the input that caused it is shown.
    EXPECT_TRUE(address.empty() || address.starts_with("http")) << page;
    // The result is not checked: the call only has to return.
    savedPagePath(page);
  }
}

}  // namespace
}  // namespace taotu
