// Whole page jobs with the rules of today's item pages over the item page of each era: the
// saved tree with names and bytes, a "详情.html" that shows from the folder, every picture
// fetched once and no thumbnail or chrome at all, a failure's gap filled by the next run, a
// run after that which fetches nothing, and the same calls at one transfer and at six.
#include <gtest/gtest.h>

#include "tests/engine/todays_harness.h"

namespace taotu::test {
namespace {

// The tree of an item whose description pictures up to `ownWritten` are on disk.
std::map<Text, std::string> sortedTree(const Era& era, size_t ownWritten,
                                       const std::string& detail) {
  const Text folder = era.itemId + "_柯岫淘图";
  const Text main = folder + "/主图及属性图", desc = folder + "/宝贝描述",
             other = folder + "/其他图片";
  std::map<Text, std::string> tree{
      {folder, "<folder>"}, {main, "<folder>"}, {desc, "<folder>"}, {other, "<folder>"}};
  for (size_t k = 0; k < era.item.size(); ++k)
    tree[main + "/" + std::to_string(k + 1) + era.item[k].kind] = pictureBytes(era.item[k].address);
  const std::vector<PictureCandidate> own = ownDescribed(era);
  for (size_t j = 0; j < ownWritten; ++j)
    tree[desc + "/" + letterDigit(j) + own[j].kind] = pictureBytes(own[j].address);
  tree[desc + "/详情.html"] = detail;
  for (size_t n = 0; n < era.sheetPictures.size(); ++n)
    tree[other + "/" + std::to_string(n + 1) + era.sheetPictures[n].kind] =
        pictureBytes(era.sheetPictures[n].address);
  return tree;
}

// How often each target was asked for.
std::map<std::string, int> counted(const std::vector<std::string>& requests) {
  std::map<std::string, int> counts;
  for (const std::string& target : requests) ++counts[target];
  return counts;
}

std::map<std::string, int> onceEach(const EraDocument* const (&documents)[3],
                                    const std::vector<PictureCandidate>& pictures) {
  std::map<std::string, int> counts;
  for (const EraDocument* document : documents) counts[document->target] = 1;
  for (const PictureCandidate& picture : pictures) counts[picture.address] = 1;
  return counts;
}

// Where the bar stands after each of `count` pictures that move it from `from` to `to`.
std::vector<int> across(int from, int to, int count) {
  std::vector<int> positions;
  for (int k = 1; k <= count; ++k) positions.push_back(from + (to - from) * k / count);
  return positions;
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const std::vector<int>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class EachEra : public ::testing::TestWithParam<Era> {};

// First run with the description's last own picture missing, second with it served, third
// with nothing new: at one transfer and at six.
TEST_P(EachEra, AsAWholeJobItsGapFilledByTheNextRunAndThenNothingFetched) {
  const Era& era = GetParam();
  const std::vector<PictureCandidate> own = ownDescribed(era);
  ASSERT_FALSE(own.empty());
  const PictureCandidate& failing = own.back();
  const EraDocument* const documents[3] = {&era.page, &era.description, &era.sheet};
  const int items = static_cast<int>(era.item.size()), owns = static_cast<int>(own.size()),
            sheets = static_cast<int>(era.sheetPictures.size());

  Site site;
  const std::string itemUrl = serveEra(site, era);
  std::vector<std::vector<JobRun>> byParallel;
  for (const int parallel : {1, 6}) {
    SCOPED_TRACE("transfers: " + std::to_string(parallel));
    site.server.on(failing.address, Reply{.status = 404, .body = "gone"});
    TempFolder save;
    const JobOptions options{.parallel = parallel};
    std::vector<JobRun> runs;
    runs.reserve(3);

    runs.push_back(runTodays(site, save, itemUrl, options));
    const JobRun& first = runs.back();
    const std::string detail = withServer(
        fixture("todays/" + era.page.fixture.substr(0, era.page.fixture.find('.')) + "_saved.html"),
        site.origin());
    EXPECT_EQ(first.tree, sortedTree(era, own.size() - 1, detail));
    EXPECT_EQ(first.descriptionBox, detail);
    EXPECT_EQ(counted(first.requests), onceEach(documents, allPictures(era)));
    EXPECT_EQ(first.log, logOf(site, allPictures(era)) +
                             summaryLine("主图及属性图", items, items, 0, 0) +
                             summaryLine("宝贝描述", owns, owns - 1, 0, 1) +
                             summaryLine("其他图片", sheets, sheets, 0, 0));
    EXPECT_EQ(first.sheetBox, site.origin() + era.sheet.target + "\r\n\r\n");
    // Each stage's pictures move the bar across its span: the item's to 10, the
    // description's to 20, the one style sheet's to 99.
    EXPECT_EQ(first.positions, joined({{1},
                                       across(1, 10, items),
                                       {10},
                                       across(10, 20, owns),
                                       {20, 30, 40, 41},
                                       across(41, 99, sheets),
                                       {100, 0}}));
    EXPECT_EQ(first.statusTexts, statusTexts(items + owns - 1 + sheets));
    EXPECT_TRUE(first.stops.empty());

    // The gap is filled, under the name the picture had all along; nothing else is fetched.
    site.pictures({failing.address});
    runs.push_back(runTodays(site, save, itemUrl, options));
    const JobRun& second = runs.back();
    std::map<Text, std::string> filled = sortedTree(era, own.size(), "");
    const Text detailName = era.itemId + "_柯岫淘图/宝贝描述/详情.html";
    filled[detailName] = second.tree.at(detailName);
    EXPECT_EQ(second.tree, filled);
    EXPECT_EQ(counted(second.requests), onceEach(documents, {failing}));
    EXPECT_EQ(second.log.substr(second.log.find("主图及属性图：")),
              summaryLine("主图及属性图", items, 0, items, 0) +
                  summaryLine("宝贝描述", owns, 1, owns - 1, 0) +
                  summaryLine("其他图片", sheets, 0, sheets, 0));
    const std::filesystem::path descFolder =
        save.path() / textToUtf8(era.itemId + "_柯岫淘图/宝贝描述");
    int local = 0;
    EXPECT_EQ(missingLocalReferences(second.tree.at(detailName), descFolder, &local),
              std::vector<Text>{});
    EXPECT_GE(local, owns);
    EXPECT_EQ(second.tree.at(detailName).find(site.origin() + failing.address), std::string::npos);

    runs.push_back(runTodays(site, save, itemUrl, options));
    EXPECT_EQ(runs.back().tree, second.tree);
    EXPECT_EQ(counted(runs.back().requests), onceEach(documents, {}));
    byParallel.push_back(std::move(runs));
  }
  for (size_t run = 0; run < byParallel[0].size(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    EXPECT_EQ(firstDifference(byParallel[1][run].calls, byParallel[0][run].calls), "");
  }
}

// Without smart sorting every picture lands in the save folder under its own name, once, and
// the description box shows the page that reaches them by name; no "详情.html" is written.
TEST_P(EachEra, UnsortedEachPictureOnceUnderItsOwnName) {
  const Era& era = GetParam();
  Site site;
  const std::string itemUrl = serveEra(site, era);
  TempFolder save;
  std::map<Text, std::string> tree;
  for (const PictureCandidate& picture : allPictures(era))
    tree.emplace(pathElement(fileNameFromAddress(site.origin() + picture.address)),
                 pictureBytes(picture.address));

  const JobRun first = runTodays(site, save, itemUrl, {.smartSorting = false});
  EXPECT_EQ(first.tree, tree);
  int local = 0;
  EXPECT_EQ(missingLocalReferences(first.descriptionBox, save.path(), &local), std::vector<Text>{});
  EXPECT_GE(local, static_cast<int>(era.described.size()));
  EXPECT_EQ(site.targets().size(), 3 + allPictures(era).size());

  const JobRun second = runTodays(site, save, itemUrl, {.smartSorting = false});
  EXPECT_EQ(second.tree, tree);
  EXPECT_EQ(second.requests.size(), 3u);
}

// With the page's own pictures cleared, the page is still fetched once and only its style
// sheet's pictures are stored.
TEST_P(EachEra, WithoutPageImagesOnlyTheSheetsPictures) {
  const Era& era = GetParam();
  Site site;
  const std::string itemUrl = serveEra(site, era);
  TempFolder save;
  const JobRun run = runTodays(site, save, itemUrl, {.parallel = 6, .pageImages = false});

  const Text folder = era.itemId + "_柯岫淘图", other = folder + "/其他图片";
  std::map<Text, std::string> tree{{folder, "<folder>"}, {other, "<folder>"}};
  for (size_t n = 0; n < era.sheetPictures.size(); ++n)
    tree[other + "/" + std::to_string(n + 1) + era.sheetPictures[n].kind] =
        pictureBytes(era.sheetPictures[n].address);
  EXPECT_EQ(run.tree, tree);
  std::vector<std::string> expected{era.page.target, era.sheet.target};
  for (const PictureCandidate& picture : era.sheetPictures) expected.push_back(picture.address);
  std::vector<std::string> got = run.requests;
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  const int sheets = static_cast<int>(era.sheetPictures.size());
  EXPECT_EQ(run.log,
            logOf(site, era.sheetPictures) + summaryLine("其他图片", sheets, sheets, 0, 0));
  EXPECT_EQ(run.positions, joined({{1, 40, 41}, across(41, 99, sheets), {100, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Eras, EachEra, ::testing::ValuesIn(eras()),
                         [](const ::testing::TestParamInfo<Era>& info) {
                           return info.param.page.fixture.substr(0,
                                                                 info.param.page.fixture.find('.'));
                         });

}  // namespace
}  // namespace taotu::test
