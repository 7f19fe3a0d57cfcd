// One item page of each era since 2014, with its description and its style sheet: the rules
// of today's pages give the whole item at full size, each picture once, no chrome and no
// other item's thumbnail, and a "详情.html" that shows from the item's folder.
#include <gtest/gtest.h>

#include "engine/todays/item_id.h"
#include "engine/todays/description.h"
#include "tests/engine/todays_eras.h"

namespace taotu::test {
namespace {

std::vector<PictureCandidate> atOrigin(std::vector<PictureCandidate> pictures) {
  for (PictureCandidate& picture : pictures) picture.address = kEraOrigin + picture.address;
  return pictures;
}

// The stem of a fixture's name: "taobao2014" of "taobao2014.html".
std::string stem(const std::string& name) {
  return name.substr(0, name.find('.'));
}

// Local names as the description stage gives them: a picture the item stage stored is
// referenced in its folder by its number; the others are A0, A1 … in order; the last of
// those is taken as failed, and keeps its absolute address.
LocalReference referencesOf(const Era& era) {
  return [era](const Text& address) -> Text {
    for (size_t k = 0; k < era.item.size(); ++k)
      if (kEraOrigin + era.item[k].address == address)
        return "../主图及属性图/" + std::to_string(k + 1) + era.item[k].kind;
    std::vector<PictureCandidate> own;
    for (const PictureCandidate& picture : era.described)
      if (std::find(era.item.begin(), era.item.end(), picture) == era.item.end())
        own.push_back(picture);
    for (size_t j = 0; j + 1 < own.size(); ++j)
      if (kEraOrigin + own[j].address == address)
        return std::string(1, static_cast<char>('A' + j / 10)) + std::to_string(j % 10) +
               own[j].kind;
    return {};
  };
}

TEST(TodaysEras, EachPageGivesTheWholeItemAtFullSizeOnceEach) {
  for (const Era& era : eras()) {
    SCOPED_TRACE(era.page.fixture);
    const DocumentText page = documentText(eraBody(era.page.fixture));
    EXPECT_EQ(page.charset, era.page.charset);
    const Text pageAddress = kEraOrigin + era.page.target;
    EXPECT_EQ(itemPictures(page.text, pageAddress), atOrigin(era.item));
    EXPECT_EQ(descriptionAddresses(page.text, pageAddress),
              TextList{kEraOrigin + era.description.target});
    EXPECT_EQ(styleSheetAddresses(page.text, pageAddress), TextList{kEraOrigin + era.sheet.target});
    // Read from the page alone, as when it was saved to a file.
    EXPECT_EQ(pageItemId(page.text, "file:///home/u/saved.html"), era.itemId);

    const DocumentText sheet = documentText(eraBody(era.sheet.fixture));
    EXPECT_EQ(sheet.charset, era.sheet.charset);
    EXPECT_EQ(sheetPictures(sheet.text, kEraOrigin + era.sheet.target),
              atOrigin(era.sheetPictures));
  }
}

TEST(TodaysEras, EachDescriptionBecomesAPageThatShowsFromTheFolder) {
  for (const Era& era : eras()) {
    SCOPED_TRACE(era.description.fixture);
    const DocumentText document = documentText(eraBody(era.description.fixture));
    EXPECT_EQ(document.charset, era.description.charset);
    const Text html = descriptionHtml(document.text);
    EXPECT_EQ(html, withServer(fixture("todays/" + stem(era.page.fixture) + "_desc.html")));
    const Text address = kEraOrigin + era.description.target;
    EXPECT_EQ(descriptionPictures(html, address), atOrigin(era.described));
    EXPECT_EQ(composeDescriptionPage(html, address, referencesOf(era)),
              withServer(fixture("todays/" + stem(era.page.fixture) + "_saved.html")));
  }
}

}  // namespace
}  // namespace taotu::test
