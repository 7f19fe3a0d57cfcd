// taotu-cli telling what happened: exit statuses, failure lines, --json, --dry-run, retries,
// the config file, the network options and progress on a terminal.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "tests/cli/cli_fixture.h"

namespace {

using boost::property_tree::ptree;

// Each line of standard output as a JSON object.
std::vector<ptree> jsonLines(const std::string& out) {
  // Parses each line of standard output on its own, so the program must print one whole object per
  // line; a line that is not JSON, an empty one included, makes read_json throw and fails the
  // test.
  std::vector<ptree> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream one(line);
    ptree object;
    boost::property_tree::read_json(one, object);
    objects.push_back(object);
  }
  return objects;
}

// Splits on newlines the way std::getline does: "a\nb\n" gives two lines, not three, and a last
// line without a newline still counts.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Adds to CliTest's server the failing answers the report tests need: a bad item page, a refused
// page, and pictures that are busy, cut short or slow.
class ReportTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // An item page whose main picture is missing and whose description fails.
    server_.on("/cli/bad.htm?id=7",
               {.body = replaced(replaced(replaced(fixture("cli_item.html"), "@ORIGIN@", url("")),
                                          "main1.jpg", "missing.jpg"),
                                 "desc.js?id=123", "desc.js?id=7")});
    // The slider page a refused request gets; both rule sets are expected to report it with status
    // 3 and "页面需要验证".
    server_.on("/refused.htm?id=1", {.body = fixture("refused_slider.html")});
    // A 5xx answer: the retry test counts how often it is asked for, once per retry plus the first
    // try.
    server_.on("/cli/busy.jpg", {.status = 503, .body = "busy"});
    // Reported as "cut off" by the program; with --retries 1 it is asked for twice.
    server_.on("/cli/cut.jpg", {.body = "a picture cut short", .dropAfter = 4});
    // Answers after three seconds, so a run with --timeout 1 is expected to call it stalled.
    server_.on("/cli/slow.jpg", {.body = "late", .stallMillis = 3000});
  }
  // Under root_/config, which run() sets as XDG_CONFIG_HOME, so this is the file the program reads
  // when no --config or --no-config is given.
  fs::path configFile() const { return root_ / "config" / "taotu" / "taotu-cli.conf"; }
  // Overwrites the whole file, so each call replaces what an earlier one wrote.
  void writeConfig(const std::string& text) {
    fs::create_directories(configFile().parent_path());
    writeAll(configFile(), text);
  }
};

// Today's pages; a suite of this file's own, as the fixture is made anew in each file.
class TodaysReportTest : public TodaysCliTest {};

TEST_F(ReportTest, TheExitStatusAndAFailureLineSayWhatWentWrong) {
  // Port 1 of the local host is expected to have no listener, giving "no answer" for a picture and
  // a page that could not be fetched for an item address.
  const std::string closed = "http://127.0.0.1:1/item.htm?id=9";
  // Each case gives the arguments, the exit status they must end with, and parts of standard error
  // that must each appear exactly once.
  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> errParts;
  } cases[] = {
      {{url("/cli/main1.jpg"), url("/cli/item.htm?id=123")}, 0, {}},
      {{url("/cli/missing.jpg")}, 4, {"taotu-cli: " + url("/cli/missing.jpg") + ": HTTP 404\n"}},
      {{"http://127.0.0.1:1/a.jpg"}, 4, {"taotu-cli: http://127.0.0.1:1/a.jpg: no answer\n"}},
      {{"--timeout", "1", url("/cli/slow.jpg")}, 4, {url("/cli/slow.jpg") + ": stalled\n"}},
      {{"--retries", "0", url("/cli/cut.jpg")}, 4, {url("/cli/cut.jpg") + ": cut off\n"}},
      // The item page's picture and description: a line each, and the batch's status.
      {{url("/cli/bad.htm?id=7")},
       4,
       {url("/cli/missing.jpg") + ": HTTP 404\n", url("/cli/desc.js?id=7") + ": HTTP 404\n"}},
      // The original rules now say a page refused or not fetched as today's do.
      {{url("/refused.htm?id=1")}, 3, {"页面需要验证"}},
      {{closed},
       3,
       {"未能获取宝贝页面（网络不通或网站未正常应答），请检查网址后再试：" + closed + "\n"}},
      {{"--modern", closed}, 3, {"未能获取宝贝页面"}},
      // Of several, 3 over 4 over 2 over 1.
      {{"no-dot-here", url("/cli/missing.jpg")}, 4, {"宝贝链接还未输入！"}},
      {{url("/cli/missing.jpg"), url("/refused.htm?id=1"), "no-dot-here"}, 3, {}},
  };
  for (const auto& c : cases) {
    // The case's last argument labels any failure, since several cases share their first
    // arguments.
    SCOPED_TRACE(c.args.back());
    // Every case saves into the same "saved" folder, which is removed after each case.
    std::vector<std::string> args = {"-o", "saved"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome result = run(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    // Each expected part must be present; the next loop checks that its first and last places are
    // the same, so it was said only once.
    for (const std::string& part : c.errParts)
      EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    // Said once, whether by the message or the status label.
    for (const std::string& part : c.errParts)
      EXPECT_EQ(result.err.find(part), result.err.rfind(part)) << result.err;
    // Without this, pictures stored by an earlier case would count as already there and change the
    // later case's outcome.
    fs::remove_all(work() / "saved");
  }
}

TEST_F(ReportTest, APictureThatCannotBeWrittenIsAFailure) {
  // A file stands where the item's folder of main pictures would be made.
  fs::create_directories(work() / "saved" / "123_柯岫淘图");
  // A plain file under the folder's name keeps the program from making that folder, so storing the
  // first main picture fails and the run ends with 4.
  writeAll(work() / "saved" / "123_柯岫淘图" / "主图及属性图", "in the way");
  const Outcome result = run({"-o", "saved", url("/cli/item.htm?id=123")});
  EXPECT_EQ(result.status, 4);
  EXPECT_NE(result.err.find(url("/cli/main1.jpg") + ": cannot write\n"), std::string::npos)
      << result.err;
}

TEST_F(TodaysReportTest, AFailedPictureMakesStatusFourWithTodaysRules) {
  // Registered after SetUp's handler for the same target; the test expects the program to get this
  // 404 for the item's second picture.
  server_.on(era_.item[1].address, {.status = 404});
  const Outcome result = run({"--modern", "-o", "saved", itemUrl()});
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_NE(result.err.find("taotu-cli: " + url(era_.item[1].address) + ": HTTP 404\n"),
            std::string::npos)
      << result.err;
  // Six item pictures found, one of them the 404, so five are new and none existed before.
  EXPECT_NE(result.err.find("主图及属性图：找到6，新下载5，已存在0，失败1"), std::string::npos);
}

TEST_F(ReportTest, JsonGivesOneObjectPerAddressThatMatchesTheTree) {
  const Outcome first =
      run({"--json", "-o", "saved", url("/cli/item.htm?id=123"), url("/cli/missing.jpg")});
  EXPECT_EQ(first.status, 4) << first.err;
  // One object per address, in the order given, even when the second address fails.
  const std::vector<ptree> items = jsonLines(first.out);
  ASSERT_EQ(items.size(), 2u) << first.out;

  const ptree& page = items[0];
  EXPECT_EQ(page.get<std::string>("address"), url("/cli/item.htm?id=123"));
  EXPECT_EQ(page.get<std::string>("mode"), "original");
  EXPECT_EQ(page.get<std::string>("key"), "123");
  EXPECT_EQ(page.get<std::string>("folder"), (work() / "saved" / "123_柯岫淘图").string());
  // Boost's JSON reader keeps a JSON null as the text "null", so this checks that the page was not
  // refused.
  EXPECT_EQ(page.get<std::string>("refusal"), "null");
  EXPECT_EQ(page.get<int>("status"), 0);
  // Two main pictures, the description's picture and the style sheet's background.
  EXPECT_EQ(page.get<int>("found"), 4);
  EXPECT_EQ(page.get<int>("stored"), 4);
  const std::map<std::string, std::string> saved = tree(work() / "saved");
  std::map<std::string, std::string> named;
  size_t bytes = 0;
  // Every picture the report names must be a file in the saved tree, matched by its path relative
  // to "saved".
  for (const auto& [unused, picture] : page.get_child("pictures")) {
    EXPECT_EQ(picture.get<std::string>("outcome"), "stored");
    EXPECT_EQ(picture.get<std::string>("reason"), "null");
    const std::string file = picture.get<std::string>("file");
    const std::string relative = fs::relative(file, work() / "saved").string();
    ASSERT_EQ(saved.count(relative), 1u) << file;
    // Cuts the server's origin off the address, leaving the target, such as "/cli/main1.jpg".
    const std::string target = picture.get<std::string>("address").substr(url("").size());
    named[target] = saved.at(relative);
    bytes += saved.at(relative).size();
  }
  EXPECT_EQ(named.size(), 4u);
  EXPECT_EQ(named["/cli/main1.jpg"], "main picture one");
  EXPECT_EQ(named["/cli/bg.png"], "\x89PNG background");
  // The reported byte count must equal the sizes of the files the pictures went to, added
  // together.
  EXPECT_EQ(page.get<size_t>("bytes"), bytes);
  // Pictures are listed stage by stage: the two item pictures, then the description's, then the
  // sheet's.
  const std::vector<std::string> stages = {"item", "item", "description", "stylesheets"};
  std::vector<std::string> seen;
  for (const auto& [unused, picture] : page.get_child("pictures"))
    seen.push_back(picture.get<std::string>("stage"));
  EXPECT_EQ(seen, stages);

  const ptree& single = items[1];
  EXPECT_EQ(single.get<std::string>("mode"), "picture");
  EXPECT_EQ(single.get<int>("status"), 4);
  // Array elements in a property tree have empty keys, so "pictures..outcome" reaches the first
  // picture's outcome.
  EXPECT_EQ(single.get<std::string>("pictures..outcome"), "failed");
  EXPECT_EQ(single.get<std::string>("pictures..reason"), "HTTP 404");

  // Run again: everything is there already.
  const Outcome second = run({"--json", "-o", "saved", url("/cli/item.htm?id=123")});
  EXPECT_EQ(second.status, 0) << second.err;
  const std::vector<ptree> again = jsonLines(second.out);
  ASSERT_EQ(again.size(), 1u);
  // The second run finds all four files from the first and stores nothing.
  EXPECT_EQ(again[0].get<int>("existing"), 4);
  EXPECT_EQ(again[0].get<int>("stored"), 0);
}

TEST_F(TodaysReportTest, JsonSaysAPageRefusedWithTodaysRules) {
  const Outcome result = run({"--json", "--modern", "-o", "saved", url("/refused.htm?id=1")});
  EXPECT_EQ(result.status, 3);
  const std::vector<ptree> items = jsonLines(result.out);
  ASSERT_EQ(items.size(), 1u) << result.out;
  EXPECT_EQ(items[0].get<std::string>("mode"), "todays");
  // The refusal text must begin with the verification message, not merely contain it.
  EXPECT_EQ(items[0].get<std::string>("refusal").find("页面需要验证"), 0u);
  EXPECT_TRUE(items[0].get_child("pictures").empty());
}

TEST_F(ReportTest, ADryRunFetchesNoPictureAndWritesNothing) {
  // -s is the short form of the --dry-run used below.
  const Outcome dry =
      run({"-s", "-o", "saved", url("/cli/item.htm?id=123"), url("/cli/main1.jpg")});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_FALSE(fs::exists(work() / "saved"));
  // The whole working folder stays empty: no pictures, no description page, no "saved" folder.
  EXPECT_TRUE(tree(work()).empty());
  // Pages may be fetched to learn the names, but no .jpg target may be asked for.
  for (const auto& request : server_.requests())
    EXPECT_EQ(request.target().find(".jpg"), std::string::npos) << request.target();
  const std::string folder = (work() / "saved" / "123_柯岫淘图").string();
  // Each planned picture is given as "address -> file", in the order the real run stores them; the
  // lone picture goes straight into "saved" under its own name.
  EXPECT_EQ(dry.out, url("/cli/main1.jpg") + " -> " + folder + "/主图及属性图/1.jpg\n" +
                         url("/cli/main2.jpg") + " -> " + folder + "/主图及属性图/2.jpg\n" +
                         url("/cli/desc1.gif") + " -> " + folder + "/宝贝描述/A0.gif\n" +
                         url("/cli/bg.png") + " -> " + folder + "/其他图片/1.png\n" +
                         url("/cli/main1.jpg") + " -> " + (work() / "saved").string() +
                         "/main1.jpg\n");

  // The names it gave are those a real run stores under; once stored, they are there.
  EXPECT_EQ(run({"-o", "saved", url("/cli/item.htm?id=123")}).status, 0);
  const std::map<std::string, std::string> stored = tree(work() / "saved");
  const Outcome again = run({"--dry-run", "-o", "saved", url("/cli/item.htm?id=123")});
  // After a real run, the first line says with " = " and "(already there)" that the file exists,
  // and the dry run leaves the tree as it was.
  EXPECT_EQ(again.out.find(url("/cli/main1.jpg") + " = " + folder +
                           "/主图及属性图/1.jpg (already there)\n"),
            0u)
      << again.out;
  EXPECT_EQ(tree(work() / "saved"), stored);
}

TEST_F(TodaysReportTest, ADryRunOfTodaysPagesWritesNeitherPicturesNorTheDescription) {
  const Outcome dry = run({"--modern", "--dry-run", "-o", "saved", itemUrl()});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_TRUE(tree(work()).empty());
  EXPECT_FALSE(fs::exists(work() / "saved"));
  // Only the page, its description and its style sheet were asked for.
  EXPECT_EQ(server_.total(), 3);
  // One line per planned picture: 6 + 3 + 4 = 13 lines.
  EXPECT_EQ(linesOf(dry.out).size(), 6u + 3u + 4u) << dry.out;
  EXPECT_NE(dry.out.find(" -> " + (work() / "saved" / "520000000001_柯岫淘图").string() +
                         "/主图及属性图/2.png\n"),
            std::string::npos)
      << dry.out;
}

TEST_F(ReportTest, RetriesAreForFailuresOnTheWayNeverForA4xx) {
  const struct {
    std::vector<std::string> args;
    std::string target;
    int requests;
  } cases[] = {
      {{"--retries", "2"}, "/cli/busy.jpg", 3},
      {{"--retries", "2"}, "/cli/missing.jpg", 1},
      {{"--retries", "1"}, "/cli/cut.jpg", 2},
      {{}, "/cli/busy.jpg", 1},            // none by default with the original rules
      {{"--modern"}, "/cli/busy.jpg", 3},  // two with today's
      {{"--modern", "--retries", "0"}, "/cli/busy.jpg", 1},
  };
  for (const auto& c : cases) {
    // The target and the argument count name the case, since targets repeat between cases.
    SCOPED_TRACE(c.target + " " + std::to_string(c.args.size()));
    // The server counts across the whole test, so only the requests made since this case began are
    // compared.
    const int before = server_.count(c.target);
    std::vector<std::string> args = c.args;
    args.push_back(url(c.target));
    // Every case fails, whether retried or not; what differs is how many requests it took.
    EXPECT_EQ(run(args).status, 4);
    // Busy and cut answers are asked for once more per retry, e.g. --retries 2 on busy.jpg gives
    // three requests; a 404 is asked for once whatever the retries.
    EXPECT_EQ(server_.count(c.target) - before, c.requests);
  }
}

TEST_F(ReportTest, TheConfigFileGivesOptionsTheCommandLineOverrides) {
  // The file mixes "key = value", "key value", a bare flag, a comment line and a blank line, which
  // the program must all accept.
  writeConfig(
      "# taotu-cli's options\n\nsave-folder = from config\nno-sort\n"
      "user-agent Config/1.0\nverbose = no\n");
  // No -o here, so the picture lands in the folder the config file names.
  EXPECT_EQ(run({url("/cli/main1.jpg")}).status, 0);
  EXPECT_EQ(tree(work() / "from config").count("main1.jpg"), 1u);
  EXPECT_EQ(server_.requests().back().header("User-Agent"), "Config/1.0");

  // -d and --user-agent on the command line win over the config file's save-folder and user-agent.
  EXPECT_EQ(run({"-d", "from line", "--user-agent", "Line/2.0", url("/cli/main2.jpg")}).status, 0);
  EXPECT_EQ(tree(work() / "from line").count("main2.jpg"), 1u);
  EXPECT_EQ(server_.requests().back().header("User-Agent"), "Line/2.0");

  // With --no-config the picture lands in the working folder itself and the config file's agent is
  // not sent.
  EXPECT_EQ(run({"--no-config", url("/cli/bg.png")}).status, 0);
  EXPECT_EQ(tree(work()).count("bg.png"), 1u);
  EXPECT_NE(server_.requests().back().header("User-Agent"), "Config/1.0");

  // A file named on the command line in place of the usual one.
  writeAll(root_ / "other.conf", "destination = \"other folder\"\n");
  EXPECT_EQ(run({"--config", (root_ / "other.conf").string(), url("/cli/main1.jpg")}).status, 0);
  EXPECT_EQ(tree(work() / "other folder").count("main1.jpg"), 1u);

  // An option that takes several values, on several lines.
  writeAll(work() / "one.txt", url("/cli/main1.jpg") + "\n");
  writeAll(work() / "two.txt", url("/cli/main2.jpg") + "\n");
  // Both input lines count, so run({}) takes its addresses from both files.
  writeConfig("input = one.txt\ninput = two.txt\nsave-folder = both\n");
  EXPECT_EQ(run({}).status, 0);
  EXPECT_EQ(tree(work() / "both").size(), 2u);

  const struct {
    std::string config;
    int status;
    std::string errPart;
  } wrong[] = {
      {"bogus = 1\n", 2, "bogus"},
      {"parallel = many\n", 2, "parallel"},
      {"address = http://127.0.0.1/x.jpg\n", 2, "address"},
  };
  const int requests = server_.total();
  for (const auto& c : wrong) {
    writeConfig(c.config);
    // An unknown key, a value that is not a number and an address key each end with status 2, and
    // the error names the key.
    const Outcome result = run({url("/cli/main1.jpg")});
    EXPECT_EQ(result.status, c.status) << c.config;
    EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
  }
  // A config file named with --config that does not exist ends with status 1.
  EXPECT_EQ(run({"--config", "missing.conf", url("/cli/main1.jpg")}).status, 1);
  EXPECT_EQ(server_.total(), requests);
}

TEST_F(ReportTest, TheProxyAndAgentGoWithEveryRequest) {
  // The test server answers a proxy's request by its whole address.
  const std::string far = "http://pictures.invalid/cli/main1.jpg";
  // Registered under its whole address, since a request through the proxy carries the full
  // address.
  server_.on(far, {.body = "through the proxy"});
  EXPECT_EQ(run({"--proxy", url(""), "-o", "option", far}).status, 0);
  // The http_proxy variable in the environment must work as --proxy does.
  EXPECT_EQ(run({"-o", "environment", far}, "", {.env = {{"http_proxy", url("")}}}).status, 0);
  EXPECT_EQ(tree(work() / "option").at("main1.jpg"), "through the proxy");
  EXPECT_EQ(tree(work() / "environment").at("main1.jpg"), "through the proxy");
  // An agent of the user's own sends no cookie, even one the server set.
  server_.on("/cli/cookie.jpg", {.body = "with a cookie", .headers = {"Set-Cookie: seen=1"}});
  // Two pictures in one run, so the second request comes after the first one's Set-Cookie.
  EXPECT_EQ(
      run({"--user-agent", "Mine/1", "-o", "agent", url("/cli/cookie.jpg"), url("/cli/main1.jpg")})
          .status,
      0);
  EXPECT_EQ(server_.requests().back().header("User-Agent"), "Mine/1");
  EXPECT_EQ(server_.requests().back().header("Cookie"), "-");
  // Without them the request line and agent are those the program has always sent.
  EXPECT_EQ(run({"-o", "plain", url("/cli/main2.jpg")}).status, 0);
  const taotu::test::Request plain = server_.requests().back();
  // The plain run still sends an HTTP/1.0 request line with the program's default agent.
  EXPECT_EQ(plain.line, "GET /cli/main2.jpg HTTP/1.0");
  EXPECT_EQ(plain.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(plain.header("Cookie"), "-");
}

TEST_F(ReportTest, HelpVersionAndAWrongOptionFollowTheUsualForms) {
  // A UTF-8 locale, so the help's Chinese text is expected as UTF-8 bytes.
  const Outcome help = run({"--help"}, "", {.env = {{"LC_ALL", "C.UTF-8"}}});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("(新版页面)"), std::string::npos);
  EXPECT_NE(help.out.find("--dry-run"), std::string::npos);

  const Outcome wrong = run({"--bogus", url("/cli/main1.jpg")});
  EXPECT_EQ(wrong.status, 2);
  // A wrong option gives two lines: one naming the option, one pointing to "taotu-cli --help".
  const std::vector<std::string> lines = linesOf(wrong.err);
  ASSERT_EQ(lines.size(), 2u) << wrong.err;
  EXPECT_NE(lines[0].find("--bogus"), std::string::npos);
  EXPECT_NE(lines[1].find("taotu-cli --help"), std::string::npos);
  // A rate with an unknown suffix, -q together with -v, and a negative retry count are usage
  // errors too.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--limit-rate", "12Q", "x.jpg"}, {"-q", "-v", "x.jpg"}, {"--retries", "-1", "x.jpg"}})
    EXPECT_EQ(run(args).status, 2) << args[0];
  // None of these runs sends a request.
  EXPECT_EQ(server_.total(), 0);
}

TEST_F(ReportTest, TheHelpIsGbkOnAGbkTerminal) {
  const fs::path locales = root_ / "locales";
  fs::create_directories(locales);
  // Builds a GBK locale inside the test's folder; LOCPATH below points the program at it.
  const std::string make =
      "localedef -i zh_CN -f GBK " + (locales / "zh_CN.GBK").string() + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no GBK locale could be made";
  // glibc keeps the locale path it read from LOCPATH without freeing it, which a leak check
  // of the program would take for the program's own.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // Appended to any options already set, so only the leak check is turned off.
  const std::string asan = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  const Outcome help = run(
      {"--help"}, "",
      {.env = {{"LOCPATH", locales.string()}, {"LC_ALL", "zh_CN.GBK"}, {"ASAN_OPTIONS", asan}}});
  EXPECT_EQ(help.status, 0);
  // The help must carry the GBK bytes, and the next line checks that its UTF-8 form is absent.
  EXPECT_NE(help.out.find("(\xd0\xc2\xb0\xe6\xd2\xb3\xc3\xe6)"), std::string::npos);  // 新版页面
  EXPECT_EQ(help.out.find("(新版页面)"), std::string::npos);
}

TEST_F(ReportTest, ProgressIsDrawnOnATerminalOnlyAndQuietLeavesOnlyErrors) {
  const std::vector<std::string> args = {"-o", "saved", url("/cli/item.htm?id=123"),
                                         url("/cli/missing.jpg")};
  const Outcome terminal = run(args, "", {.terminal = true});
  EXPECT_EQ(terminal.status, 4);
  // On a terminal, progress is redrawn in place by starting each update with a carriage return.
  EXPECT_NE(terminal.err.find("\r["), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find("item 1/2  pictures 4/4"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find("item 2/2"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find(url("/cli/missing.jpg") + ": HTTP 404"), std::string::npos);

  fs::remove_all(work() / "saved");
  // With standard error in a file, no carriage return and no escape sequence may appear.
  const Outcome piped = run(args);
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find("\033["), std::string::npos) << piped.err;

  fs::remove_all(work() / "saved");
  const Outcome quiet = run(
      {"-q", "-o", "saved", url("/cli/item.htm?id=123"), url("/cli/missing.jpg"), "no-dot-here"},
      "", {.terminal = true});
  EXPECT_EQ(quiet.status, 4);
  // -q prints nothing to standard output, and standard error keeps only the two error lines.
  EXPECT_EQ(quiet.out, "");
  // On a terminal its lines end in CR LF.
  EXPECT_EQ(quiet.err,
            "taotu-cli: " + url("/cli/missing.jpg") + ": HTTP 404\r\n宝贝链接还未输入！\r\n");
  // Quiet changes only what is printed: the item's files are still all written.
  EXPECT_EQ(tree(work() / "saved").size(), 5u);
}

TEST_F(ReportTest, VerboseSaysEveryPictureAndItsFile) {
  fs::create_directories(work() / "saved");
  // Already present before the run, so it is reported as existing and not stored again.
  writeAll(work() / "saved" / "main2.jpg", "already");
  const Outcome result = run({"-v", "-o", "saved", url("/cli/main1.jpg"), url("/cli/main2.jpg")});
  EXPECT_EQ(result.status, 0);
  const std::string saved = (work() / "saved").string();
  EXPECT_NE(result.err.find("stored " + url("/cli/main1.jpg") + " -> " + saved + "/main1.jpg\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("existing " + url("/cli/main2.jpg") + " -> " + saved + "/main2.jpg\n"),
            std::string::npos)
      << result.err;
}

}  // namespace
