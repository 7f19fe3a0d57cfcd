// taotu-cli end to end: the built program run against a server on 127.0.0.1, checking what it
// prints, its exit status and the folder tree it leaves. Literals here are UTF-8, as the
// program's output and file names are.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_server.h"

namespace {

TEST_F(CliTest, ItemPageFillsTheItemFolderAndPrintsEveryPictureAddress) {
  // Typed without a scheme, as pasted: "http://" is put in front.
  const std::string address = url("/cli/item.htm?id=123").substr(std::string("http://").size());
  const Outcome result = run({"-o", "saved", address});

  EXPECT_EQ(result.status, 0) << result.err;
  // Standard output holds only picture addresses, one per line, in stage order: both main
  // pictures, the description picture, then the background picture.
  EXPECT_EQ(result.out, url("/cli/main1.jpg") + "\n" + url("/cli/main2.jpg") + "\n" +
                            url("/cli/desc1.gif") + "\n" + url("/cli/bg.png") + "\n");
  // The style sheet's address must appear on standard error followed by an empty line; it never
  // reaches standard output, and the expected tree holds no copy of it.
  EXPECT_NE(result.err.find(url("/cli/style.css") + "\n\n"), std::string::npos) << result.err;
  // Four new files, matching the four address lines on standard output.
  EXPECT_NE(result.err.find("新下载：4个文件\n"), std::string::npos) << result.err;

  // Keys are paths relative to saved and values are file contents; the item folder starts with id
  // 123, and each stage has its own subfolder of renamed files.
  const std::map<std::string, std::string> expected = {
      {"123_柯岫淘图/主图及属性图/1.jpg", "main picture one"},
      {"123_柯岫淘图/主图及属性图/2.jpg", "main picture two"},
      {"123_柯岫淘图/宝贝描述/A0.gif", "GIF89a description"},
      // The local description is GBK, as fetched, and points at the downloaded picture.
      {"123_柯岫淘图/宝贝描述/详情.html",
       "<p>\xb1\xa6\xb1\xb4\xc3\xe8\xca\xf6</p><p><img src=\"A0.gif\"></p>"},
      {"123_柯岫淘图/其他图片/1.png", "\x89PNG background"},
  };
  // Comparing the whole map also proves no extra file was written.
  EXPECT_EQ(tree(work() / "saved"), expected);
}

TEST_F(CliTest, OptionsClearedGiveOnlyStyleSheetPicturesUnderTheirOwnNames) {
  // With page pictures and sorting turned off, only the picture named in the style sheet is left,
  // and it keeps its own name directly under saved.
  const Outcome result =
      run({"--no-page-images", "--no-sort", "-o", "saved", url("/cli/item.htm?id=123")});

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, url("/cli/bg.png") + "\n");
  const std::map<std::string, std::string> expected = {{"bg.png", "\x89PNG background"}};
  EXPECT_EQ(tree(work() / "saved"), expected);
}

TEST_F(CliTest, SinglePictureGoesIntoTheCurrentFolderWithALineEnd) {
  // There is no -o, so the file lands in the working folder itself.
  const Outcome result = run({url("/cli/main1.jpg")});

  EXPECT_EQ(result.status, 0) << result.err;
  // The job logs the address without a line break; the program ends the line.
  EXPECT_EQ(result.out, url("/cli/main1.jpg") + "\n");
  EXPECT_NE(result.err.find("新下载：1个文件"), std::string::npos) << result.err;
  const std::map<std::string, std::string> expected = {{"main1.jpg", "main picture one"}};
  // Taking the tree from work() means any other file written anywhere would fail the test.
  EXPECT_EQ(tree(work()), expected);
}

TEST_F(CliTest, BatchFileAndStandardInputRunInOrderIntoAChineseFolder) {
  // The list mixes CRLF and LF endings and has a comment line, an empty line and a whitespace-only
  // line; only its two addresses count.
  writeAll(work() / "list.txt", "# pictures to fetch\r\n\r\n" + url("/cli/main2.jpg") +
                                    "\r\n   \n" + url("/cli/desc1.gif") + "\n");
  // "-" makes standard input a second list, holding bg.png here; the expected output puts the
  // file's addresses first, in command-line order.
  const Outcome result = run({"-o", "图片", "-i", "list.txt", "--input", "-"}, url("/cli/bg.png"));

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, url("/cli/main2.jpg") + "\n" + url("/cli/desc1.gif") + "\n" +
                            url("/cli/bg.png") + "\n");
  const std::map<std::string, std::string> expected = {
      {"main2.jpg", "main picture two"},
      {"desc1.gif", "GIF89a description"},
      {"bg.png", "\x89PNG background"},
  };
  EXPECT_EQ(tree(work() / "图片"), expected);
}

TEST_F(CliTest, AFolderEndingInACharacterWhoseSecondByteIsABackslashHoldsThePictures) {
  // In GBK both 乗 and 淺 end in byte 0x5C, the byte of a backslash.
  const Outcome single = run({"-o", "图片乗淺", url("/cli/main1.jpg")});
  // Both runs share one folder, and with --no-sort the page's pictures sit flat beside the single
  // picture, so the expected tree has four files, not five.
  const Outcome page = run({"--no-sort", "-o", "图片乗淺", url("/cli/item.htm?id=123")});

  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(page.status, 0) << page.err;
  const std::map<std::string, std::string> expected = {
      {"图片乗淺/main1.jpg", "main picture one"},
      {"图片乗淺/main2.jpg", "main picture two"},
      {"图片乗淺/desc1.gif", "GIF89a description"},
      {"图片乗淺/bg.png", "\x89PNG background"},
  };
  // Taken from work(), so a folder made under any other name would appear as an extra key.
  EXPECT_EQ(tree(work()), expected);
}

TEST_F(CliTest, RefusedAddressIsReportedAndTheBatchGoesOn) {
  // The empty argument and the dotless word are both refused, yet the third address is still
  // fetched.
  const Outcome result = run({"", "no-dot-here", url("/cli/main1.jpg")});

  // Status 2 comes from the refused addresses, even though the valid picture downloaded.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, url("/cli/main1.jpg") + "\n");
  // Position 0 requires the two refusal messages to be the very start of standard error.
  EXPECT_EQ(result.err.find("宝贝链接还未输入！\n宝贝链接还未输入！\n"), 0u) << result.err;
  EXPECT_EQ(tree(work()).count("main1.jpg"), 1u);
}

TEST_F(CliTest, SecureAddressIsKeptAsTyped) {
  // Nothing listens there, so the fetch fails at once; the log shows that the address was
  // not turned into "http://https://…", and the exit status that the picture failed.
  const std::string secure = "https://127.0.0.1:1/cli/main1.jpg";
  const Outcome result = run({secure});

  // 4 marks a failed picture, unlike 2 for a refused address.
  EXPECT_EQ(result.status, 4) << result.err;
  // The address is printed even though its fetch failed.
  EXPECT_EQ(result.out, secure + "\n");
}

TEST_F(CliTest, WrongArgumentsAndUnreadableFilesEndWithoutDownloading) {
  // One bad command line per case: its arguments, the exit status expected, and text that standard
  // error must contain.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errPart;
  };
  const std::vector<Case> cases = {
      {{"--bogus", url("/cli/main1.jpg")}, 2, "Usage:"},
      {{"-o"}, 2, "Usage:"},
      {{}, 2, "Usage:"},
      {{"-i", "missing.txt", url("/cli/main1.jpg")}, 1, "missing.txt"},
  };
  for (const Case& c : cases) {
    const Outcome result = run(c.args);
    // The argument count in the message tells which case failed.
    EXPECT_EQ(result.status, c.status) << c.args.size() << " " << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
  }
  // Zero requests across every case shows none of them reached the network.
  EXPECT_EQ(server_.total(), 0);
  EXPECT_TRUE(tree(work()).empty());
}

TEST_F(CliTest, EveryNumberOfTransfersGivesTheSameFolderAndOutput) {
  // One transfer is the reference; 6 and 32 must give byte-identical output and log, so the order
  // of messages cannot depend on which transfer ends first.
  const Outcome one = run({"-j", "1", "-o", "one", url("/cli/item.htm?id=123")});
  EXPECT_EQ(one.status, 0) << one.err;
  // Four pictures plus the local description page.
  EXPECT_EQ(tree(work() / "one").size(), 5u);
  for (const std::string n : {"6", "32"}) {
    const Outcome many = run({"--parallel", n, "-o", "many", url("/cli/item.htm?id=123")});
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(tree(work() / "many"), tree(work() / "one"));
    // Cleared each round, so the next run finds no files already present, which would change its
    // log.
    fs::remove_all(work() / "many");
  }
}

TEST_F(CliTest, TransfersOutsideOneToThirtyTwoAreRefused) {
  // 0 and 33 lie just outside 1 to 32, and a non-number is refused the same way.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-j", "0", url("/cli/main1.jpg")},
                                             {"-j", "33", url("/cli/main1.jpg")},
                                             {"--parallel", "many", url("/cli/main1.jpg")}}) {
    const Outcome result = run(args);
    // args[1] is the value given to the option.
    EXPECT_EQ(result.status, 2) << args[1];
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
  }
  EXPECT_EQ(server_.total(), 0);
}

TEST_F(CliTest, VersionAndHelpGoToStandardOutput) {
  // The version line goes to standard output.
  EXPECT_EQ(run({"--version"}).out, "taotu-cli 5.0\n");
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--save-folder"), std::string::npos);
}

TEST_F(TodaysCliTest, ModernStoresTodaysPagesAndKeepsStandardOutputToAddresses) {
  const Outcome first = run({"--modern", "-o", "saved", itemUrl()});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, pictureLines());
  EXPECT_NE(
      first.err.find("主图及属性图：找到6，新下载6，已存在0，失败0\n宝贝描述：找到3，新下载3，"
                     "已存在0，失败0\n其他图片：找到4，新下载4，已存在0，失败0\n"),
      std::string::npos)
      << first.err;
  const std::map<std::string, std::string> saved = tree(work() / "saved");
  // Pictures, the description's page and "宝贝信息.txt".
  EXPECT_EQ(saved.size(), 6u + 3u + 1u + 4u + 1u);
  EXPECT_EQ(saved.count("520000000001_柯岫淘图/宝贝信息.txt"), 1u);
  // The body names the address of era_.item[1], so file 2.png holds the second main picture.
  EXPECT_EQ(saved.at("520000000001_柯岫淘图/主图及属性图/2.png"),
            "picture " + era_.item[1].address);
  EXPECT_EQ(saved.count("520000000001_柯岫淘图/宝贝描述/详情.html"), 1u);

  // A second run into the same folder: every picture is counted as already there, the output is
  // unchanged, and the tree is untouched.
  const Outcome second = run({"--modern", "-o", "saved", itemUrl()});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_NE(second.err.find("主图及属性图：找到6，新下载0，已存在6，失败0"), std::string::npos);
  EXPECT_EQ(tree(work() / "saved"), saved);
}

TEST_F(TodaysCliTest, ACookiesFileGoesWithTheRequestsOrEndsTheRunBeforeAnyDownload) {
  writeAll(work() / "good.txt", "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tsession\tyes\n");
  writeAll(work() / "empty.txt", "# Netscape HTTP Cookie File\n\n");
  const struct {
    std::string file;
    int status;
    std::string errPart;
  } cases[] = {
      {"missing.txt", 1, "无法读取Cookies文件：missing.txt"},
      {"empty.txt", 1, "Cookies文件中没有可用的Cookie"},
      {"good.txt", 0, "主图及属性图：找到6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const int before = server_.total();
    const Outcome result = run({"--cookies", c.file, "-o", "saved", itemUrl()});
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
    // Requests grow only when the status is 0, so an unreadable or empty cookie file ends the run
    // before any fetch.
    EXPECT_EQ(server_.total() > before, c.status == 0);
  }
  // Implied --modern: every request the browser's, every one with the session.
  for (const taotu::test::Request& request : server_.requests()) {
    EXPECT_EQ(request.header("Cookie"), "session=yes");
    EXPECT_NE(request.header("User-Agent").find("Chrome/"), std::string::npos);
  }
}

TEST_F(TodaysCliTest, TheExitStatusSaysWhatWentWrongAndTheBatchGoesOn) {
  const std::string missingPage = (work() / "missing.html").string();
  const std::string refusedPage = url("/refused.htm?id=1");
  const struct {
    std::vector<std::string> addresses;
    int status;
  } cases[] = {
      {{refusedPage, itemUrl()}, 3},
      {{missingPage, itemUrl()}, 1},
      {{missingPage, "no-dot-here"}, 2},
      {{"no-dot-here", refusedPage, missingPage}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Cleared so the 15-file check counts only this case's item.
    fs::remove_all(work() / "saved");
    std::vector<std::string> args = {"--modern", "-o", "saved"};
    args.insert(args.end(), c.addresses.begin(), c.addresses.end());
    const Outcome result = run(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    const bool refused =
        std::find(c.addresses.begin(), c.addresses.end(), refusedPage) != c.addresses.end();
    // Said once, not again as the status label.
    const std::string refusal = "页面需要验证";
    EXPECT_EQ(result.err.find(refusal) != std::string::npos, refused) << result.err;
    // When first and last match, the refusal text appears at most once.
    EXPECT_EQ(result.err.find(refusal), result.err.rfind(refusal));
    if (std::find(c.addresses.begin(), c.addresses.end(), itemUrl()) != c.addresses.end()) {
      EXPECT_EQ(tree(work() / "saved").size(), 15u);
    }
  }
}

TEST_F(TodaysCliTest, TheVideoIsStoredUnlessLeftOutAndJsonTellsTheFacts) {
  // Registers the video body; the item page's link to it is then served like any picture.
  server_.on("/video/520000000001.mp4", {.body = "the item's video"});
  const Outcome first = CliTest::run({"--modern", "--json", "-o", "saved", itemUrl()});
  EXPECT_EQ(first.status, 0) << first.err;
  const std::map<std::string, std::string> saved = tree(work() / "saved");
  EXPECT_EQ(saved.at("520000000001_柯岫淘图/宝贝视频/1.mp4"), "the item's video");
  // The info file uses CRLF line ends and maps each colour choice to its picture file.
  EXPECT_EQ(saved.at("520000000001_柯岫淘图/宝贝信息.txt"),
            "地址：" + itemUrl() + "\r\n编号：520000000001\r\n标题：夏季新款纯棉短袖T恤女宽松\r\n" +
                "颜色分类：黑色 → 5.jpg\r\n颜色分类：白色 → 6.jpg\r\n");
  std::istringstream line(first.out);
  boost::property_tree::ptree object;
  // With --json, standard output parses as one JSON object holding facts and a pictures list, each
  // picture with a stage.
  boost::property_tree::read_json(line, object);
  EXPECT_EQ(object.get<std::string>("facts.title"), "夏季新款纯棉短袖T恤女宽松");
  EXPECT_EQ(object.get<std::string>("facts.key"), "520000000001");
  EXPECT_EQ(object.get_child("facts.choices").front().second.get<std::string>("picture"), "5.jpg");
  bool video = false;
  for (const auto& [unused, picture] : object.get_child("pictures"))
    video = video || picture.get<std::string>("stage") == "video";
  EXPECT_TRUE(video) << first.out;

  fs::remove_all(work() / "saved");
  const Outcome without = CliTest::run({"--modern", "--no-video", "-o", "saved", itemUrl()});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_FALSE(fs::exists(work() / "saved" / "520000000001_柯岫淘图" / "宝贝视频"));
  // Still one request: the --no-video run never asked for the video.
  EXPECT_EQ(server_.count("/video/520000000001.mp4"), 1);
}

TEST_F(TodaysCliTest, ASavedPageIsTakenAsItIsWithoutTheOption) {
  // The live run is the reference tree and output.
  const Outcome live = run({"--modern", "-o", "live", itemUrl()});
  fs::create_directories(work() / "pages");
  // The first line marks the page's address as the item URL; the body is the fixture with the
  // server's address put in.
  writeAll(work() / "pages" / "宝贝.html",
           "<!-- saved from url=(0050)" + itemUrl() + " -->\n" +
               taotu::test::withServer(fixture("todays/taobao2015.html"), url("")));
  const int before = server_.count(era_.page.target);
  const Outcome saved = run({"-o", "saved", "pages/宝贝.html"});

  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, live.out);
  EXPECT_EQ(tree(work() / "saved"), tree(work() / "live"));
  // An unchanged count shows the saved file was used, not fetched again, even without --modern.
  EXPECT_EQ(server_.count(era_.page.target), before);
}

// The original rules over a page as the marketplaces write it today find no picture: standard
// error says to try --modern, standard output stays for picture addresses.
TEST_F(CliTest, APageWithoutPicturesForTheOriginalRulesSuggestsModern) {
  Reply page;
  // A protocol-relative alicdn picture with a _q50.jpg suffix, which the original rules do not
  // find.
  page.body = "<img src=\"//img.alicdn.com/imgextra/i1/O1CN01ab.jpg_q50.jpg\">";
  server_.on("/today/item.htm?id=9", page);
  const Outcome result = run({"-o", "saved", url("/today/item.htm?id=9")});
  EXPECT_EQ(result.out, "");
  EXPECT_NE(
      result.err.find("宝贝页面中没有找到图片：这可能是新版的宝贝页面，请加上 --modern 再试\n"),
      std::string::npos)
      << result.err;
  // A page that could not be had is no such page.
  EXPECT_EQ(run({"-o", "saved", "http://127.0.0.1:9/item.htm?id=9"}).err.find("--modern"),
            std::string::npos);
}

}  // namespace
