// A whole job in each mode whose description carries live markup and addresses outside the
// item folder: "详情.html" as written runs nothing and reaches nothing outside the folder but
// its pictures and links, and the description's pictures are stored and pointed at as ever.
#include <gtest/gtest.h>

#include "tests/engine/todays_harness.h"
#include "tests/fuzz/page_checks.h"

namespace taotu::test {
namespace {

// The description document of both modes' fixtures, its two pictures named by `picture`.
std::string hostileDescription(const std::string& first, const std::string& second) {
  return "var desc='<p><img src=\"" + first +
         "\" onerror=\"alert(1)\"></p><script>alert(2)</script>"
         "<style>@import \"http://evil.example/x.css\";p{background:url(javascript:alert(3))}"
         "</style><a href=\"javascript:alert(4)\">x</a><img src=/ >"
         "<form action=\"http://evil.example/\"><button formaction=//evil.example/>b</button>"
         "</form><div style=\"background:url(//evil.example/a.jpg)\">y</div><img src=\"" +
         second + "\">';";
}

// The one "详情.html" of the tree.
std::string detailsPage(const std::map<Text, std::string>& tree) {
  for (const auto& [name, bytes] : tree)
    if (name.ends_with("详情.html")) return bytes;
  return {};
}

TEST(HostileDescription, TheOriginalRulesWriteItInert) {
  Site site;
  site.serveItem({"/item.htm?id=5201314"});
  site.server.on("/desc/1.js", Reply{.body = hostileDescription(site.origin() + "/d/c.png",
                                                                site.origin() + "/d/b.gif")});
  TempFolder save;
  RecordingForm form;
  form.tick(Control::PageImagesOption, true);
  form.put(Control::ItemUrlBox, site.server.url("/item.htm?id=5201314"));
  form.put(Control::SaveFolderBox, save.text());
  runPageJob(form);
  const std::string page = detailsPage(savedTree(save.path()));
  EXPECT_EQ(fuzz::pageFault(page, true), "") << page;
  EXPECT_EQ(page,
            "<p><img src=\"A0.png\"></p><style> p{background:none)}</style><a>x</a><img >"
            "<form><button>b</button></form><div style=\"background:none\">y</div>"
            "<img src=\"A1.gif\">");
  EXPECT_EQ(form.text(Control::DescriptionBox), page);
}

TEST(HostileDescription, TodaysRulesWriteItInert) {
  Site site;
  const Era era = eras().front();
  const std::string address = serveEra(site, era);
  site.server.on(era.description.target,
                 Reply{.body = hostileDescription(site.origin() + era.described[0].address,
                                                  site.origin() + era.described[1].address)});
  TempFolder save;
  const JobRun run = runTodays(site, save, address);
  const std::string page = detailsPage(run.tree);
  EXPECT_EQ(fuzz::pageFault(page, true), "") << page;
  // Both pictures stored and pointed at; the protocol-relative one in the style made a
  // picture of its host, as today's rules make every address absolute.
  EXPECT_NE(page.find("<p><img src=\"A0.jpg\"></p><style> p{background:none)}</style>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<div style=\"background:url(http://evil.example/a.jpg)\">y</div>"
                      "<img src=\"A"),
            std::string::npos)
      << page;
  for (const char* gone : {"x.css", "alert", "<script", "action", "src=/"})
    EXPECT_EQ(page.find(gone), std::string::npos) << page;
}

}  // namespace
}  // namespace taotu::test
