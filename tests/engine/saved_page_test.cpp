// Which item addresses name a page saved on this machine, reading it, and the web address
// the browser saved it from.
#include "engine/saved_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/encoding.h"
#include "tests/engine/job_harness.h"

namespace taotu {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Runs in the folder for as long as it lives, so that relative names resolve there.
class InFolder {
 public:
  // Records the current folder before switching, so the destructor can put it back; relative cases
  // such as "ab.html" below resolve only while this object lives.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  // Restoring here also runs when an EXPECT fails, since EXPECT does not leave the test early;
  // otherwise later tests in the process would resolve relative names inside a removed temporary
  // folder.
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

// Parents are made first so the stream can open the file; the page only has to exist, its content
// is never checked.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "<html></html>";
}

TEST(SavedPage, LocalAddressesAreTold) {
  TempFolder folder;
  // The canonical form is used so expected paths built from base match ones resolved from the
  // current folder, which is set to this same root.
  const fs::path root = fs::canonical(folder.path());
  const Text base = utf8ToText(root.string());
  // "宝贝" is GBK in this source; on disk names are UTF-8.
  touch(root / "saved" / textToUtf8("宝贝.html"));
  // This file makes "item.taobao.com/item.htm" a local page, while the same text with "?id=1" or
  // another host finds no file and stays a web address.
  touch(root / "item.taobao.com" / "item.htm");
  touch(root / "ab.html");
  // Declared after folder, so it is destroyed first and the old folder is back before the
  // temporary one goes away.
  const InFolder inside(root);

  // An empty path means the address names no saved page; absolute paths need not exist
  // ("/nowhere/missing.html" is kept) but relative ones must ("missing.html" gives "").
  const struct {
    Text address, path;
  } cases[] = {
      {"file://" + base + "/saved/a.html", base + "/saved/a.html"},
      {"FILE://" + base + "/saved/A.HTM", base + "/saved/A.HTM"},
      {"file://localhost" + base + "/a.html", base + "/a.html"},
      {"file:" + base + "/a.html", base + "/a.html"},
      {"file://" + base + "/saved/%E5%AE%9D%E8%B4%9D%20x.html", base + "/saved/宝贝 x.html"},
      {"file://" + base + "/saved/宝贝.html", base + "/saved/宝贝.html"},
      {"file://" + base + "/a.html?x=1#top", base + "/a.html"},
      {"file://" + base + "/a%2Ehtml", base + "/a.html"},
      {"file://otherhost" + base + "/a.html", ""},
      {"file://" + base + "/a.jpg", ""},
      {"file://" + base + "/a%00.html", ""},
      // Escaped GBK bytes: names on this system are UTF-8.
      {"file://" + base + "/%B1%A6.html", ""},
      {"file:a.html", ""},
      {"/nowhere/missing.html", "/nowhere/missing.html"},
      {"/nowhere/page.HTML", "/nowhere/page.HTML"},
      {"saved/宝贝.html", base + "/saved/宝贝.html"},
      {"ab.html", base + "/ab.html"},
      {"a*.html", ""},
      {"missing.html", ""},
      // Typed without a scheme, a web address stays one unless such a file is here.
      {"item.taobao.com/item.htm?id=1", ""},
      {"detail.tmall.com/item.htm", ""},
      {"item.taobao.com/item.htm", base + "/item.taobao.com/item.htm"},
      {"//item.taobao.com/item.htm", ""},
      {"http://item.taobao.com/item.htm", ""},
      {"https://item.taobao.com/a.html", ""},
      {"http://" + base + "/a.html", ""},
      {"", ""},
  };
  // Both functions are checked against one table: namesSavedPage must be true exactly when
  // savedPagePath yields a path.
  for (const auto& c : cases) {
    SCOPED_TRACE(textToUtf8(c.address));
    EXPECT_EQ(textToUtf8(savedPagePath(c.address)), textToUtf8(c.path));
    EXPECT_EQ(namesSavedPage(c.address), !c.path.empty());
  }
}

TEST(SavedPage, IsReadWithinItsBound) {
  TempFolder folder;
  const fs::path page = folder.path() / textToUtf8("宝贝.html");
  std::ofstream(page) << "<html>item</html>";
  // Reads through savedPagePath of a file: address, the way a typed address reaches the reader,
  // here with a GBK name stored as UTF-8 on disk.
  const Bytes read = readSavedPage(savedPagePath("file://" + utf8ToText(page.string())));
  EXPECT_EQ(std::string(read.begin(), read.end()), "<html>item</html>");

  const fs::path huge = folder.path() / "huge.html";
  std::ofstream(huge) << "<html>";
  fs::resize_file(huge, maxSavedPageBytes + 1);  // sparse: nothing is written
  // A file one byte past maxSavedPageBytes reads as empty, not as its first maxSavedPageBytes
  // bytes.
  EXPECT_TRUE(readSavedPage(utf8ToText(huge.string())).empty());
  // A folder named as the page also reads as nothing.
  EXPECT_TRUE(readSavedPage(utf8ToText(folder.path().string())).empty());
}

TEST(SavedPage, TheWebAddressItWasSavedFrom) {
  // The saved-from comment and the canonical link carry different ids, so the first case shows the
  // comment is preferred when both are present.
  const std::string chrome =
      "<!DOCTYPE html>\r\n<!-- saved from "
      "url=(0049)https://item.taobao.com/item.htm?id=520000000000 "
      "-->\r\n<html><head><meta charset=\"gbk\">"
      "<link rel=\"canonical\" href=\"https://item.taobao.com/item.htm?id=1\"></head>";
  // name labels the case in the trace; address is the expected result, empty when no web address
  // should be found.
  const struct {
    const char* name;
    std::string page;
    Text address;
  } cases[] = {
      {"the browser's comment first", chrome, "https://item.taobao.com/item.htm?id=520000000000"},
      {"a comment ended without a space",
       "<!-- saved from url=(0032)https://detail.tmall.com/x.htm-->",
       "https://detail.tmall.com/x.htm"},
      {"a protocol-relative canonical link, escaped",
       "<html><head><link rel=\"canonical\" href=\"//item.taobao.com/item.htm?id=1&amp;ns=1\">",
       "https://item.taobao.com/item.htm?id=1&ns=1"},
      {"attributes the other way round, capitals",
       "<LINK HREF=' https://detail.tmall.com/item.htm?id=2 ' REL=\"alternate Canonical\">",
       "https://detail.tmall.com/item.htm?id=2"},
      {"og:url",
       "<meta property=\"og:url\" "
       "content=\"https://detail.1688.com/offer/3.html\"><title>标题</title>",
       "https://detail.1688.com/offer/3.html"},
      {"canonical before og:url",
       "<meta property=\"og:url\" content=\"https://a.example/og\">"
       "<link rel=\"canonical\" href=\"https://a.example/canonical\">",
       "https://a.example/canonical"},
      {"only in a script",
       "<script>var s='<link rel=\"canonical\" href=\"https://a.example/\">'</script>", ""},
      {"not a web address",
       "<link rel=\"canonical\" href=\"file:///etc/passwd\"><meta property=\"og:url\" "
       "content=\"javascript:alert(1)\"><link rel=\"canonical\" href=\"/item.htm?id=1\">",
       ""},
      {"a comment naming a file", "<!-- saved from url=(0016)file:///etc/passwd -->", ""},
      {"a comment cut off by markup",
       "<!-- saved from url=(0048)https://item.taobao.com/x</title><link href=\"a\">",
       "https://item.taobao.com/x"},
      {"no host", "<!-- saved from url=(0024)http:///item.htm?id=1 -->", ""},
      {"a scheme in capitals", "<!-- saved from url=(0022)HTTPS://a.example/x -->",
       "https://a.example/x"},
      {"a canonical link with a blank inside",
       "<link rel=\"canonical\" href=\"https://item.taobao.com/item.htm?id=5 &id=6\">",
       "https://item.taobao.com/item.htm?id=5"},
      {"nothing", "<html><body>宝贝</body></html>", ""},
  };
  // Each page is tried as given and again in UTF-8, so cases with Chinese text in GBK, such as
  // "标题" or "宝贝", must not change the address found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(savedPageAddress(c.page), c.address);
    EXPECT_EQ(savedPageAddress(textToUtf8(c.page)), c.address);  // the same page in UTF-8
  }
}

}  // namespace
}  // namespace taotu
