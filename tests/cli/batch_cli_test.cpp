// Batches run side by side: whatever the number of transfers, every item leaves the tree, the
// bytes, the output lines (each item's together, in the batch's order) and the exit status
// it leaves run one at a time.
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace {

// Both modes' pages on one server: the original rules' item page under several keys (their
// pictures shared), today's 2015 page, a refused page, and pictures that fail.
class BatchCliTest : public TodaysCliTest {
 protected:
  void SetUp() override {
    TodaysCliTest::SetUp();
    const std::string origin = url("");
    const auto page = [&](const std::string& name) {
      return replaced(fixture(name), "{{ORIGIN}}", origin);
    };
    for (const std::string id : {"1", "2", "3"})
      server_.on("/item.htm?id=" + id, {.body = page("item.html")});
    server_.on("/desc/1.js", {.body = page("desc1.js")});
    server_.on("/css/one.css", {.body = page("one.css")});
    server_.on("/css/two.css?t=2", {.body = page("two.css")});
    for (const std::string target : {"/img/main1.jpg", "/img/main2.jpg",
                                     "/img/attr1.jpg", "/img/logo.png",
                                     "/img/anim.gif",  "/d/a.jpg_310x310.jpg",
                                     "/d/b.gif",       "/d/c.png",
                                     "/d/bg.jpg",      "/d/p1.jpg",
                                     "/d/p2.jpg",      "/d/p3.jpg",
                                     "/d/p4.jpg",      "/d/p5.jpg",
                                     "/d/p6.jpg",      "/d/p7.jpg",
                                     "/c/bg1.jpg",     "/c/icon.png",
                                     "/c/q.png",       "/c/bg1.jpg_40x40.jpg",
                                     "/c/two1.jpg",    "/c/two2.png",
                                     "/c/two3.png"})
      server_.on(target, {.body = "picture " + target + std::string(3000, 'x')});
    // The item's sku picture fails: that item ends with status 4.
    server_.on("/img/sku.jpg", {.status = 404, .body = "gone"});
  }

  struct Run {
    Outcome outcome;
    std::map<std::string, std::string> files;
  };

  // The batch with the options into a fresh folder "saved" (and archive, when asked for).
  Run batch(const std::vector<std::string>& options, const std::vector<std::string>& addresses) {
    fs::remove_all(work() / "saved");
    fs::remove(work() / "archive.txt");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", "saved"});
    args.insert(args.end(), addresses.begin(), addresses.end());
    Run run{this->run(args), {}};
    run.files = tree(work() / "saved");
    if (fs::exists(work() / "archive.txt"))
      run.files["<archive>"] = readAll(work() / "archive.txt");
    return run;
  }

  // Each address run on its own, one after the other into one folder, as one run.
  Run alone(const std::vector<std::string>& options, const std::vector<std::string>& addresses) {
    fs::remove_all(work() / "saved");
    Run all;
    all.outcome.status = 0;
    for (const std::string& address : addresses) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"-j", "1", "-o", "saved", address});
      const Outcome one = run(args);
      all.outcome.out += one.out;
      all.outcome.err += one.err;
      // 3 over 4 over 2 over 1 over 0.
      const auto rank = [](int s) { return s == 3 ? 4 : s == 4 ? 3 : s; };
      if (rank(one.status) > rank(all.outcome.status)) all.outcome.status = one.status;
    }
    all.files = tree(work() / "saved");
    return all;
  }

  // The same batch at 1, 6 and 16 transfers gives the same run, that of `expected`.
  void expectEveryParallelGives(const std::vector<std::string>& options,
                                const std::vector<std::string>& addresses, const Run& expected,
                                bool sameErr) {
    for (const std::string n : {"1", "6", "16"}) {
      SCOPED_TRACE("-j " + n);
      std::vector<std::string> args = options;
      args.insert(args.end(), {"-j", n});
      const Run got = batch(args, addresses);
      EXPECT_EQ(got.outcome.status, expected.outcome.status) << got.outcome.err;
      EXPECT_EQ(got.outcome.out, expected.outcome.out);
      if (sameErr) {
        EXPECT_EQ(got.outcome.err, expected.outcome.err);
      }
      EXPECT_EQ(got.files, expected.files);
    }
  }
};

TEST_F(BatchCliTest, OriginalRulesBatchGivesWhatEachItemGivesAlone) {
  const std::vector<std::string> addresses = {
      url("/item.htm?id=1"), url("/cli/item.htm?id=123"),
      url("/item.htm?id=2"), url("/refused.htm?id=1"),
      url("/cli/main1.jpg"), url("/cli/missing.jpg"),
      "no-dot-here",         url("/item.htm?id=1"),
      url("/item.htm?id=3"), url("/gone.htm?id=4"),
  };
  const Run one = alone({}, addresses);
  EXPECT_EQ(one.outcome.status, 3);
  EXPECT_GT(one.files.size(), 60u);
  expectEveryParallelGives({}, addresses, one, true);
  // The report of every item, in order, whatever runs beside it.
  const Run json = batch({"-j", "1", "--json"}, addresses);
  expectEveryParallelGives({"--json"}, addresses, json, true);
}

TEST_F(BatchCliTest, TodaysRulesBatchGivesWhatEachItemGivesAlone) {
  const std::vector<std::string> addresses = {
      itemUrl(), url("/refused.htm?id=1"), url("/item.htm?id=1"), itemUrl(), url("/item.htm?id=2"),
  };
  const Run one = alone({"--modern", "--retries", "0"}, addresses);
  EXPECT_EQ(one.outcome.status, 3);
  expectEveryParallelGives({"--modern", "--retries", "0"}, addresses, one, true);
  const Run json = batch({"--modern", "--retries", "0", "-j", "1", "--json", "-v"}, addresses);
  expectEveryParallelGives({"--modern", "--retries", "0", "--json", "-v"}, addresses, json, true);
}

// A shop's batch stops asking a host that refused: the items after the refusal are not
// started, side by side or not, and the archive holds what was done before it.
TEST_F(BatchCliTest, AShopsBatchStopsAtTheRefusalWhateverRunsBesideIt) {
  const std::vector<std::string> addresses = {
      itemUrl(),
      url("/item.htm?id=1"),
      url("/refused.htm?id=1"),
      url("/item.htm?id=2"),
      url("/item.htm?id=3"),
  };
  const std::vector<std::string> options = {"--modern", "--retries", "0", "--download-archive",
                                            "archive.txt"};
  const Run one = batch(options, addresses);
  EXPECT_EQ(one.outcome.status, 3) << one.outcome.err;
  EXPECT_NE(one.outcome.err.find("页面需要验证"), std::string::npos) << one.outcome.err;
  expectEveryParallelGives(options, addresses, one, true);
  const std::vector<std::string> json = {"--modern",           "--retries",   "0",
                                         "--download-archive", "archive.txt", "--json"};
  expectEveryParallelGives(json, addresses, batch(json, addresses), true);
}

}  // namespace
