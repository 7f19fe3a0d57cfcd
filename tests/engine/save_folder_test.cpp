// Save folders whose last character ends in byte 0x5C, the byte of a backslash (乗, 淺 and 124
// more GBK characters): every picture of every job lands inside the folder, never beside it.
#include <gtest/gtest.h>

#include "engine/original/links.h"
#include "form/form_jobs.h"
#include "services/encoding.h"
#include "tests/engine/job_harness.h"

namespace taotu::test {
namespace {

TEST(SaveFolder, TheLastCharacterDecidesWhetherABackslashFollows) {
  const struct {
    Text folder;
    Text joined;
  } cases[] = {
      {"/srv/图片乗淺", "/srv/图片乗淺\\"},
      {"/srv/乗", "/srv/乗\\"},
      {"\x81\\", "\x81\\\\"},      // 乗 written as bytes: one character, no backslash
      {"/srv/乗\\", "/srv/乗\\"},  // a backslash after such a character is one
      {"a\\\x81\\\\", "a\\\x81\\\\"},
      {"/srv/\x81", "/srv/\xFE\x39\x81\x30\\"},  // a lone lead byte: its reserved form
      {"\\", "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(folderWithBackslash(c.folder), c.joined) << c.folder;
}

// A folder whose name ends in a code point that carries a byte which does not decode: the
// backslash after it must stay a separator, not become that byte's second byte.
TEST(SaveFolder, TheBackslashAfterAnUndecodableByteStaysASeparator) {
  for (const std::string& name : {std::string("/srv/a\xEF\x9E\x81"),  // U+F781, byte 0x81
                                  std::string("/srv/a\xEF\x9E\x80\xE4\xB9\x97"),  // U+F780 乗
                                  std::string("/srv/a\xEF\x9F\xBE"
                                              "9\xEF\x9E\x81"
                                              "0")}) {
    EXPECT_EQ(textToUtf8(folderWithBackslash(utf8ToText(name))), name + "\\")
        << testing::PrintToString(name);
  }
}

// Runs a job into a folder named plainly and into one named "图片乗淺"; both must hold the
// same tree.
class SaveFolderEndingIn5C : public ::testing::Test {
 protected:
  std::map<Text, std::string> saved(const Text& folderName, const std::function<void()>& job) {
    TempFolder root;
    std::filesystem::create_directory(root.path() / textToUtf8(folderName));
    form.put(Control::SaveFolderBox, root.text() + "/" + folderName);
    job();
    std::map<Text, std::string> tree;
    for (const auto& [name, bytes] : savedTree(root.path())) {
      // Anything beside the folder shows with its own name and so spoils the comparison.
      tree[name.starts_with(folderName) ? "save" + name.substr(folderName.size()) : name] = bytes;
    }
    return tree;
  }
  void expectSameTree(const std::function<void()>& job) {
    const std::map<Text, std::string> plain = saved("plain", job);
    EXPECT_GT(plain.size(), 1u);
    EXPECT_EQ(saved("图片乗淺", job), plain);
  }

  Site site;
  RecordingForm form;
};

TEST_F(SaveFolderEndingIn5C, SinglePicture) {
  site.pictures({"/img/g5.jpg"});
  form.put(Control::ItemUrlBox, site.server.url("/img/g5.jpg"));
  expectSameTree([this] { singleImageJob(form); });
}

TEST_F(SaveFolderEndingIn5C, PageJobWithAndWithoutSmartSorting) {
  site.serveItem({"/k.htm?id=5"});
  for (bool sorting : {false, true}) {
    SCOPED_TRACE(sorting);
    form.put(Control::ItemUrlBox, site.server.url("/k.htm?id=5"));
    form.tick(Control::SmartSortingOption, sorting);
    expectSameTree([this] { runPageJob(form); });
  }
}

}  // namespace
}  // namespace taotu::test
