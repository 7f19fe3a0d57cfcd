// The address scanner over every form today's pages write an address in, the contexts the
// picture rules read, and the addresses a hostile page must never make it give.
#include "engine/todays/address_forms.h"
#include "engine/todays/sheet_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taotu {
namespace {

// Maps each AddressContext to the short word used in the expected strings. A value outside the
// listed cases falls through to "?", so it can never match an expected line.
const char* contextName(AddressContext context) {
  switch (context) {
    case AddressContext::Plain:
      return "plain";
    case AddressContext::Attribute:
      return "attribute";
    case AddressContext::LazyAttribute:
      return "lazy";
    case AddressContext::Poster:
      return "poster";
    case AddressContext::CssUrl:
      return "css";
    case AddressContext::ElementText:
      return "text";
    case AddressContext::ScriptValue:
      return "script";
    case AddressContext::ScriptPictureList:
      return "list";
  }
  return "?";
}

// "address | as written | context", one a found address: a readable difference on failure.
std::vector<std::string> described(const Text& text, const std::vector<FoundAddress>& found) {
  // Each found address becomes one line, in the order findAddresses returned them. The vector
  // comparison therefore checks the count, the order and the context of every address at once.
  std::vector<std::string> lines;
  for (const FoundAddress& one : found)
    lines.push_back(one.address + " | " + text.substr(one.offset, one.length) + " | " +
                    contextName(one.context));
  return lines;
}

// One scanner case: the text scanned, the base address that protocol-relative addresses are
// resolved against, and the described lines expected, in scan order.
struct Case {
  Text text;
  Text base;
  std::vector<std::string> expected;
};

// An https page, so each "//" address resolved against it gets https. The cases with an http base
// get http instead, which shows the scheme comes from the base.
const Text kHttpsPage = "https://item.taobao.com/item.htm?id=1";

// Each case compares the whole described list and streams the text on failure. Where one tag holds
// two addresses, as in the img with data-src before src, the expected order follows the text: lazy
// first, then attribute.
TEST(AddressForms, EveryWrittenFormGivesAnAbsoluteAddress) {
  for (const Case& c : std::vector<Case>{
           {"<img src=\"http://a.cn/c.jpg\">",
            kHttpsPage,
            {"http://a.cn/c.jpg | http://a.cn/c.jpg | attribute"}},
           // Protocol-relative takes the scheme of the document it was found in.
           {"<img id=\"J_ImgBooth\" "
            "src=\"//gd4.alicdn.com/imgextra/i4/22/O1_!!22.jpg_400x400.jpg\">",
            kHttpsPage,
            {"https://gd4.alicdn.com/imgextra/i4/22/O1_!!22.jpg_400x400.jpg | "
             "//gd4.alicdn.com/imgextra/i4/22/O1_!!22.jpg_400x400.jpg | attribute"}},
           {"<img src='//a.cn/c.jpg'>",
            "http://item.taobao.com/item.htm?id=1",
            {"http://a.cn/c.jpg | //a.cn/c.jpg | attribute"}},
           // A saved page's own address is a file path: https then.
           {"<img src=//a.cn/c.jpg>",
            "file:///home/u/item.html",
            {"https://a.cn/c.jpg | //a.cn/c.jpg | attribute"}},
           {"<img data-src=\"//gd2.alicdn.com/x.jpg_50x50.jpg\" src=\"//a.tbcdn.cn/s.gif\">",
            kHttpsPage,
            {"https://gd2.alicdn.com/x.jpg_50x50.jpg | //gd2.alicdn.com/x.jpg_50x50.jpg | lazy",
             "https://a.tbcdn.cn/s.gif | //a.tbcdn.cn/s.gif | attribute"}},
           {"<li style=\"background:url(//img.alicdn.com/imgextra/a.jpg_40x40q90.jpg) center\">",
            kHttpsPage,
            {"https://img.alicdn.com/imgextra/a.jpg_40x40q90.jpg | "
             "//img.alicdn.com/imgextra/a.jpg_40x40q90.jpg | css"}},
           {"<video poster=\"//img.alicdn.com/imgextra/v!!0-0-tbvideo.jpg_600x600.jpg\">",
            kHttpsPage,
            {"https://img.alicdn.com/imgextra/v!!0-0-tbvideo.jpg_600x600.jpg | "
             "//img.alicdn.com/imgextra/v!!0-0-tbvideo.jpg_600x600.jpg | poster"}},
           // Unquoted script keys, JSON keys, nested property maps.
           {"auctionImages : [\"//gd1.alicdn.com/bao/uploaded/a.jpg\", \"//gd1.alicdn.com/b.jpg\"]",
            kHttpsPage,
            {"https://gd1.alicdn.com/bao/uploaded/a.jpg | //gd1.alicdn.com/bao/uploaded/a.jpg | "
             "list",
             "https://gd1.alicdn.com/b.jpg | //gd1.alicdn.com/b.jpg | list"}},
           {"\"propertyPics\":{\";1627207:43602;\":[\"//img.alicdn.com/p.jpg\"]}",
            kHttpsPage,
            {"https://img.alicdn.com/p.jpg | //img.alicdn.com/p.jpg | list"}},
           {"{\"logo\":\"//img.alicdn.com/l.png\",\"values\":[{\"image\":\"//img.alicdn.com/"
            "v.jpg\"}]}",
            kHttpsPage,
            {"https://img.alicdn.com/l.png | //img.alicdn.com/l.png | script",
             "https://img.alicdn.com/v.jpg | //img.alicdn.com/v.jpg | list"}},
           // A list that is not of pictures, and one whose first entry is no address.
           {"\"links\":[\"//a.cn/1\",\"//a.cn/2\"],\"images\":[\"x\",\"//a.cn/3.jpg\"]",
            kHttpsPage,
            {"https://a.cn/1 | //a.cn/1 | script", "https://a.cn/2 | //a.cn/2 | script",
             "https://a.cn/3.jpg | //a.cn/3.jpg | list"}},
           // JSON-escaped slashes and quotes.
           {"{\"logo\":\"\\/\\/img.alicdn.com\\/tps\\/i1\\/l.png\"}",
            kHttpsPage,
            {"https://img.alicdn.com/tps/i1/l.png | \\/\\/img.alicdn.com\\/tps\\/i1\\/l.png | "
             "script"}},
           {"'{\\\"pic\\\":\\\"\\/\\/img.alicdn.com\\/p.jpg\\\"}'",
            kHttpsPage,
            {"https://img.alicdn.com/p.jpg | \\/\\/img.alicdn.com\\/p.jpg | list"}},
           {"\"image\":\"https:\\u002F\\u002Fimg.alicdn.com\\u002Fa.jpg?a=1\\u0026b=2\"",
            kHttpsPage,
            {"https://img.alicdn.com/a.jpg?a=1&b=2 | "
             "https:\\u002F\\u002Fimg.alicdn.com\\u002Fa.jpg?a=1\\u0026b=2 | list"}},
           {"\"u\":\"http:\\/\\/a.cn\\/\\u5B9D.jpg\\nx\"",
            kHttpsPage,
            {"http://a.cn/%E5%AE%9D.jpg | http:\\/\\/a.cn\\/\\u5B9D.jpg | script"}},
           // HTML-escaped JSON: &quot; ends it, &amp; is "&".
           {"<div data-c=\"{&quot;images&quot;:[&quot;//a.cn/1.jpg?x=1&amp;y=2&quot;]}\">",
            kHttpsPage,
            {"https://a.cn/1.jpg?x=1&y=2 | //a.cn/1.jpg?x=1&amp;y=2 | list"}},
           {"<i data-c='{&#39;images&#39;:[&#39;//a.cn/1.jpg&#39;,&#34;//a.cn/2.jpg&#x22;]}'>"
            "&lt;//a.cn/3.jpg&gt;",
            kHttpsPage,
            {"https://a.cn/1.jpg | //a.cn/1.jpg | list", "https://a.cn/2.jpg | //a.cn/2.jpg | list",
             "https://a.cn/3.jpg | //a.cn/3.jpg | plain"}},
           // A comma ends an address only before another address.
           {"<img data-lazy-src=\"https://cbu01.alicdn.com/img/ibank/a.jpg,"
            "https://cbu01.alicdn.com/cms/upload/other/lazyload.png\">",
            kHttpsPage,
            {"https://cbu01.alicdn.com/img/ibank/a.jpg | https://cbu01.alicdn.com/img/ibank/a.jpg "
             "| lazy",
             "https://cbu01.alicdn.com/cms/upload/other/lazyload.png | "
             "https://cbu01.alicdn.com/cms/upload/other/lazyload.png | lazy"}},
           {"<img src=\"//a.cn/a.jpg?x-oss-process=image/resize,w_400\">",
            kHttpsPage,
            {"https://a.cn/a.jpg?x-oss-process=image/resize,w_400 | "
             "//a.cn/a.jpg?x-oss-process=image/resize,w_400 | attribute"}},
           {"<img size=790x1937>https://img.alicdn.com/imgextra/a.jpg</img>",
            kHttpsPage,
            {"https://img.alicdn.com/imgextra/a.jpg | https://img.alicdn.com/imgextra/a.jpg | "
             "text"}},
           {"descUrl : '//itemcdn.tmall.com/desc/icoss!069!123?var=desc',",
            kHttpsPage,
            {"https://itemcdn.tmall.com/desc/icoss!069!123?var=desc | "
             "//itemcdn.tmall.com/desc/icoss!069!123?var=desc | script"}},
           // White space, "<", ">", ")" and quotes end an address; touching addresses are two.
           {"see http://a.cn/1.jpg and http://a.cn/2.jpg<br>http://a.cn/3.jpg>",
            kHttpsPage,
            {"http://a.cn/1.jpg | http://a.cn/1.jpg | plain",
             "http://a.cn/2.jpg | http://a.cn/2.jpg | plain",
             "http://a.cn/3.jpg | http://a.cn/3.jpg | text"}},
           {"\"http://a.cn/1\"http://a.cn/2\"",
            kHttpsPage,
            {"http://a.cn/1 | http://a.cn/1 | plain", "http://a.cn/2 | http://a.cn/2 | plain"}},
           // Scheme and host are read in any case and written lower-case; the path keeps its.
           {"HTTPS://IMG.Alicdn.COM/A.JPG",
            kHttpsPage,
            {"https://img.alicdn.com/A.JPG | HTTPS://IMG.Alicdn.COM/A.JPG | plain"}},
           {"src=\"//127.0.0.1:8080/imgextra/a.jpg\"",
            "http://127.0.0.1:8080/item.htm",
            {"http://127.0.0.1:8080/imgextra/a.jpg | //127.0.0.1:8080/imgextra/a.jpg | attribute"}},
           {"http://localhost/a.jpg",
            kHttpsPage,
            {"http://localhost/a.jpg | http://localhost/a.jpg | plain"}},
           // A Chinese character before the address: its bytes are no part of it.
           {"宝贝http://a.cn/a.jpg，",
            kHttpsPage,
            {"http://a.cn/a.jpg | http://a.cn/a.jpg | plain"}},
       })
    EXPECT_EQ(described(c.text, findAddresses(c.text, c.base)), c.expected) << c.text;
}

TEST(AddressForms, NothingElseComesOut) {
  // Comparing against an empty vector, rather than checking the size, prints every address that
  // did come out, with its context, when a case fails.
  for (const Text& text : {
           Text("<a href=\"file:///etc/passwd\">x</a><img src=\"file://a.cn/x.jpg\">"),
           Text("<a href=\"javascript://a.cn/%0Aalert(1)\">"),
           Text("<img src=\"data:image/png;base64,AAAA//BB.cn/CC\">"),
           Text("<a href=\"ftp://a.cn/x.jpg\"><a href=\"//\">"),
           Text("<img src=\"/rel/a.jpg\"><img src=\"a.jpg\"><div style=\"background:url(b.png)\">"),
           Text("// a comment\n//comment\nx = y //note.\n"),
           Text("abc//a.cn/c.jpg a//b.cn"),
           Text("//localhost/x.jpg //a.cn@b.cn/x //a.cn./x //-a.cn/x"),
           Text("http:// https://-a.cn/x"),
           // The second byte of a GBK character is never the first of an address.
           Text("\x81http://a.cn/a.jpg \x95\\/\\/a.cn/b.jpg"),
       })
    EXPECT_EQ(described(text, findAddresses(text, kHttpsPage)), std::vector<std::string>{}) << text;
}

// The first address runs on for 9000 'x' bytes straight into "//b.cn/y.jpg". Neither of them may
// appear, and the scan must still reach the separate c.cn address after the space.
TEST(AddressForms, AnAddressTooLongIsSkippedWholeAndTheScanGoesOn) {
  // The test only relies on 9000 bytes being over the scanner's length limit; the limit itself is
  // not fixed here.
  const Text text = "http://a.cn/" + std::string(9000, 'x') + "//b.cn/y.jpg http://c.cn/z.jpg";
  EXPECT_EQ(described(text, findAddresses(text, kHttpsPage)),
            std::vector<std::string>{"http://c.cn/z.jpg | http://c.cn/z.jpg | plain"});
}

// Unlike page scanning, sheet scanning resolves relative paths against the sheet's own address.
// Every context here is css.
TEST(AddressForms, SheetsResolveTheirRelativeUrlsAgainstTheSheet) {
  // The rules are bare url(), quoted url() with inner spaces, image-set strings and url() inside
  // -webkit-image-set. The sheet also holds data, javascript, fragment-only and query-only urls, a
  // path climbing above the root, and a url whose quote is never closed.
  const Text sheet =
      ".a{background:url(../img/a.png)}\n"
      ".b{background:url( \"b.gif\" )}.c{background:url('/c.jpg')}\n"
      ".d{background:url(//cdn.cn/d.png)}.e{background:url(http://cdn.cn/e.png)}\n"
      ".f{background-image:image-set(\"f.png\" 1x, 'f2.png' 2x)}\n"
      ".g{background-image:-webkit-image-set(url(g.png) 1x, url(//cdn.cn/g2.png) 2x)}\n"
      ".h{background:url(data:image/png;base64,AAAA)}.i{background:url(javascript:x)}\n"
      ".j{behavior:url(#default)}.k{background:url(?v=1)}.l{background:url(../../../../l.png)}\n"
      ".m{background:url(\"unclosed.png)}";
  EXPECT_EQ(described(sheet, findSheetAddresses(sheet, "http://h.cn/css/s/x.css?t=9")),
            (std::vector<std::string>{
                "http://h.cn/css/img/a.png | ../img/a.png | css",
                "http://h.cn/css/s/b.gif | b.gif | css",
                "http://h.cn/c.jpg | /c.jpg | css",
                "http://cdn.cn/d.png | //cdn.cn/d.png | css",
                "http://cdn.cn/e.png | http://cdn.cn/e.png | css",
                "http://h.cn/css/s/f.png | f.png | css",
                "http://h.cn/css/s/f2.png | f2.png | css",
                "http://h.cn/css/s/g.png | g.png | css",
                "http://cdn.cn/g2.png | //cdn.cn/g2.png | css",
                "http://h.cn/css/s/x.css?v=1 | ?v=1 | css",
                "http://h.cn/l.png | ../../../../l.png | css",
            }));
  // A sheet read from a file resolves nothing: only a fetch over http or https may follow.
  EXPECT_EQ(described(sheet, findSheetAddresses(sheet, "file:///tmp/x.css")),
            (std::vector<std::string>{"https://cdn.cn/d.png | //cdn.cn/d.png | css",
                                      "http://cdn.cn/e.png | http://cdn.cn/e.png | css",
                                      "https://cdn.cn/g2.png | //cdn.cn/g2.png | css"}));
}

}  // namespace
}  // namespace taotu
