// "详情.html" as written: whatever a description holds, a browser opening the page runs
// nothing, leaves it for nowhere and reads it in the charset it declares; what a description
// needs to look right stays byte for byte.
#include "engine/safe_page.h"

#include <gtest/gtest.h>

#include "engine/todays/description.h"

namespace taotu {
namespace {

using namespace std::string_literals;

// The page a fragment becomes.
Text fragmentPage(const Text& body) {
  return concatText(
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gb18030\">\n<title>宝贝描述</title>\n"
      "</head>\n<body>\n",
      body, "\n</body>\n</html>\n");
}

struct Case {
  Text html;
  Text safe;
};

// The attacks a description may carry, each with what is left of it.
std::vector<Case> usualAttacks() {
  return {
      {"<svg onload=alert(1)>x</svg><svg/onload=alert(1)>", "x"},
      {"<img src=x onerror=alert(1)><IMG SRC=x OnError=\"alert(1)\">", "<img src=x><IMG SRC=x>"},
      // Addresses as a browser reads them: references with or without ";", any number
      // of leading zeros, tabs and line breaks inside, controls before.
      {"<a href=\"jav&#x09;ascript:alert(1)\">a</a><a href=\"&#0000106avascript:x\">b</a>"
       "<a href=\"&#x6A&#x61vascript&colon;x\">c</a><a href=\" &#14; javascript:x\">d</a>"
       "<a href=\"java&NewLine;script:x\">e</a><a href=VBScript:x>f</a>"
       "<a href=\"data:text/html,<script>alert(1)</script>\">g</a>",
       "<a>a</a><a>b</a><a>c</a><a>d</a><a>e</a><a>f</a><a>g</a>"},
      {concatText("<a href=\"", Text(100, '\x01'), "javascript:x\">a</a>"), "<a>a</a>"},
      {"<form action=\"javascript:x\"><button formaction=javascript:x>b</button></form>",
       "<form><button>b</button></form>"},
      // Elements that run code or load another document go, frames with what they hold.
      {"<iframe srcdoc=\"&lt;script&gt;x&lt;/script&gt;\"></iframe><iframe src=//e.cn/>"
       "<p>x</p></iframe>after",
       "after"},
      {"<object data=x.swf><param name=a value=b></object><embed src=x.swf>"
       "<applet code=A></applet><base href=//evil.cn/><frameset><frame src=a></frameset>",
       "<param name=a value=b>"},
      {"<meta http-equiv=\"refresh\" content=\"0;url=//evil.cn/\">"
       "<meta http-equiv=&#x72;efresh content=0>",
       ""},
      {concatText("<meta http-equiv=\"", Text(40, ' '), "Refresh\" content=0>"), ""},
      // Scripts in every spelling a browser ends them by.
      {"<script>x</script ><p>after</p><SCRIPT>y</SCRIPT\t>z<script>w</scriptx>v</script/>u",
       "<p>after</p>zu"},
      // Raw text keeps no "<": it stays text in an <svg> or <math> too, where <style>
      // is no raw-text element.
      {"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style>",
       "<mtext><table><mglyph><style>&lt;img src=x onerror=alert(1)></style>"},
      {"<svg></p><style><a id=\"</style><img src=1 onerror=alert(1)>\"></style>",
       "</p><style>&lt;a id=\"</style><img src=1>\"></style>"},
      {"<svg><![CDATA[><a title=\"]]><img src=x onerror=alert(1)>\">",
       "<a title=\"]]><img src=x onerror=alert(1)>\">"},
      {"<title><img src=x onerror=alert(1)></title><textarea></textarea ><img src=y "
       "onerror=alert(2)>",
       "<title>&lt;img src=x onerror=alert(1)></title><textarea></textarea ><img src=y>"},
      {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
       "<noscript>&lt;p title=\"</noscript><img src=x>\"></noscript>"},
      {"<xmp><script>x</script></xmp><plaintext><img src=x onerror=alert(1)>",
       "<xmp>&lt;script>x&lt;/script></xmp>&lt;img src=x onerror=alert(1)>"},
      // Comments end where a browser ends them.
      {"<!--><img src=x onerror=alert(1)>--><!--->y--><!-- a --!><img src=z onerror=b>",
       "<!--><img src=x>--><!--->y--><!-- a --!><img src=z>"},
      // A tag the description ends in is dropped, as a browser drops it, not completed
      // by the page around it; what it leaves open is closed.
      {"<p>a</p><img src=x alt=\"open onerror=alert(1)>", "<p>a</p>"},
      {"<p>a</p><img src=x onerror=alert(1)", "<p>a</p>"},
      {"<style>p{}", "<style>p{}</style>"},
      {"<style>p{}</style ", "<style>p{}</style>"},
      {"<!-- note", "<!-- note-->"},
      // Attributes written without a blank between them.
      {"<a onclick=\"x\"href=\"y\">z</a><p title='a'onmouseover=b c=d>",
       "<a href=\"y\">z</a><p title='a' c=d>"},
      // What followed a dropped attribute does not run on from the value before it.
      {"<p title=a onclick=\"b\"/x=\t/onclick=alert(1)>", "<p title=a /x=\t/onclick=alert(1)>"},
      // Nor does an attribute named from "=" become a value (a fuzz finding).
      {"<p a srcdoc=x =\"><b>\">", "<p a/ =\"><b>\">"},
      {"<<script>x</script>img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)>"},
      // Bytes that switch a browser to another encoding.
      {"<p>\x1B$B<img src=x>\x1B(B</p>", "<p>$B<img src=x>(B</p>"},
  };
}

// What reaches outside the item folder (the page is its 宝贝描述 folder) when the page is
// opened, other than pictures and links a buyer clicks, with what is left of it.
std::vector<Case> outsideReaches() {
  return {
      // Style sheets from another host, in any spelling CSS reads.
      {"<style>@import 'http://e.cn/x.css';p{color:red}</style>", "<style> p{color:red}</style>"},
      {"<style>@im\\port'\\ja\\vasc\\ript:alert(1)';@IMPORT url(data:text/css,p{});</style>",
       "<style>  </style>"},
      {"<style>@import/**/\"x.css\" screen;@import \"../../y.css\"</style>",
       "<style>@import/**/\"x.css\" screen; </style>"},
      // Addresses in style text: pictures of any host, a non-SVG data: picture and the
      // folder's own files stay; anything else is none.
      {"<style>p{background:url(\"data:image/svg+xml,<svg><script>alert(1)</script></svg>\")}"
       "b{background:url( http://img.cn/a.jpg )}i{background:url(data:image/png;base64,AA)}"
       "u{background:url(//e.cn/a.jpg) url(/a.jpg) url(../../a.jpg) url(../其他图片/1.jpg)}"
       "@font-face{src:url(http://e.cn/f.woff)}q{behavior:u\\72l(x.htc);content:'javascript:x'}"
       "s{background:image-set(\"http://e.cn/a.jpg\" 1x,\"//e.cn/b.jpg\" 2x)}</style>",
       "<style>p{background:none}b{background:url( http://img.cn/a.jpg )}"
       "i{background:url(data:image/png;base64,AA)}u{background:none none none "
       "url(../其他图片/1.jpg)}@font-face{src:none}q{behavior:u\\72l(x.htc);content:none}"
       "s{background:image-set(\"http://e.cn/a.jpg\" 1x,none 2x)}</style>"},
      // A picture's address that names a script further on is no picture (a fuzz finding).
      {"<style>u{background:image-set(\"http://e.cn/\\ja\\vasc\\ript:alert(1)/';@i.jpg\" 2x)}"
       "</style>",
       "<style>u{background:image-set(none 2x)}</style>"},
      // An escaped backslash is a character of a name: "\\\\url(" is no url() (a fuzz finding).
      {"<style>b{x:\\\\url(//e.cn/x)}</style>", "<style>b{x:\\\\url(//e.cn/x)}</style>"},
      // What an @import asks for is the string or url() right after it, or nothing.
      {"<style>@import ent:\"x.css\";p{}</style>", "<style> p{}</style>"},
      // A name of the folder's own that only looks like a scheme (a fuzz finding).
      {"<style>@import'\\j\xFD\\vasc\\ript:x';</style>",
       "<style>@import'\\j\xFD\\vasc\\ript:x';</style>"},
      // What only looks like a url() or a scheme: a zero byte is a character of a name to
      // CSS, and a colon after a slash is part of a path (fuzz findings).
      {"<style>m\0url(//e.cn/a.jpg)</style>"s, "<style>m\0url(//e.cn/a.jpg)</style>"s},
      {"<link rel=stylesheet href=th/t:pe/x.css>", "<link rel=stylesheet href=th/t:pe/x.css>"},
      {"<style>p{background:url(ht\0tp://e.cn/x)}</style>"s,
       "<style>p{background:url(ht\0tp://e.cn/x)}</style>"s},
      // An empty segment is one a ".." goes back up (a fuzz finding).
      {"<img src=\"a//../../x.jpg\">", "<img src=\"a//../../x.jpg\">"},
      // A control inside a scheme makes the address a path of the folder (fuzz findings).
      {"<link rel=stylesheet href=htt\x02p://e.cn/x.css>",
       "<link rel=stylesheet href=htt\x02p://e.cn/x.css>"},
      {"<style>p{background:url(\x01)}</style>", "<style>p{background:url(\x01)}</style>"},
      // A url() holds its address alone; what follows a kept one is read as ever, a script's
      // address in a second string made none (fuzz findings).
      {"<style>p{x:\"\x81\\\"}@i\x02t url(h\\\"}@import url(http://e.cn/x.css);}</style>",
       "<style>p{x:\"\x81\\\"}@i\x02t url(h\\\"}@import url(http://e.cn/x.css);}</style>"},
      {"<style>p{background:src(\"a.jpg\" 'javascript:x')}</style>",
       "<style>p{background:src(\"a.jpg\" none)}</style>"},
      // An unquoted url() holding another is one address, and a malformed one at that.
      {"<style>b{background:url(SS url(http://e.cn/x g)}</style>",
       "<style>b{background:url(SS url(http://e.cn/x g)}</style>"},
      // A "\\" that a double-byte character takes as its second byte hides nothing either.
      {"<style>p:after{content:\"\x81\\\"}@import url(http://e.cn/x.css);p{x:\"\"}</style>",
       "<style>p:after{content:\"\x81\\\"} p{x:\"\"}</style>"},
      // A style attribute is read with its references decoded, and written anew when it
      // has to change.
      {"<p style=\"background:url(&#x27;javascript:alert(1)&#x27;)\">a</p>"
       "<p style=background:url(//e.cn/x.jpg)>b</p><p style=\"color:red\">c</p>"
       "<p style=\"x:y&commat;import &quot;http://e.cn/&quot;;a:b\">d</p>",
       "<p style=\"background:none\">a</p><p style=\"background:none\">b</p>"
       "<p style=\"color:red\">c</p><p style=\"x:y a:b\">d</p>"},
      // Addresses of elements: roots, protocol-relative, UNC and file: addresses, and a
      // folder climbed out of; a <link>'s document from anywhere else; forms send nowhere.
      {"<img src=/><img src=\"//e.cn/a.jpg\"><img src=\"\\\\host\\share\\a.jpg\">"
       "<img src=\"../../x.jpg\"><img src=\"../其他图片/1.jpg\"><img src=\"file:///etc/passwd\">"
       "<img srcset=\"a.jpg 1x, //e.cn/b.jpg 2x\"><img src=\"http://img.cn/a.jpg\">",
       "<img><img><img><img><img src=\"../其他图片/1.jpg\"><img><img>"
       "<img src=\"http://img.cn/a.jpg\">"},
      {"<a href=\"/\">a</a><a href=\"&#x2F;&#x2F;e.cn\">b</a><a href=\"https://shop.cn/\">c</a>"
       "<a href=\"mailto:a@b.cn\">d</a><a href=\"#top\">e</a><a href=\"C:\\x.html\">f</a>",
       "<a>a</a><a>b</a><a href=\"https://shop.cn/\">c</a><a href=\"mailto:a@b.cn\">d</a>"
       "<a href=\"#top\">e</a><a>f</a>"},
      {"<link rel=stylesheet href=http://e.cn/x.css><link rel=stylesheet href=local.css>"
       "<form action=\"https://e.cn/\" method=post><input type=submit formaction=x></form>",
       "<link rel=stylesheet><link rel=stylesheet href=local.css>"
       "<form method=post><input type=submit></form>"},
  };
}

TEST(SafePage, TheUsualAttacksComeOutInert) {
  for (const Case& c : usualAttacks()) EXPECT_EQ(safePage(c.html), fragmentPage(c.safe)) << c.html;
}

TEST(SafePage, NothingReachesOutsideTheItemFolder) {
  for (const Case& c : outsideReaches())
    EXPECT_EQ(safePage(c.html), fragmentPage(c.safe)) << c.html;
}

// The original rules write the description as it came, neither completed nor declared: a
// description with nothing live stays byte for byte, one with live parts loses those alone.
TEST(SafeDescriptionPage, LosesWhatSafePageTakesOutAndNothingElse) {
  for (const std::vector<Case>& table : {usualAttacks(), outsideReaches()})
    for (const Case& c : table) {
      EXPECT_EQ(safeDescriptionPage(c.html), c.safe) << c.html;
      EXPECT_EQ(safeDescriptionPage(c.safe), c.safe) << c.safe;
    }
}

TEST(SafePage, WhatADescriptionNeedsStays) {
  for (const Text& html : TextList{
           "<div style=\"width:750px\"><p align=center><img src=\"A0.jpg\" width=750 /></p>"
           "<table border=0 cellpadding=0><tr><td><span style='color:#f00'>红色</span></td>"
           "</tr></table><a href=\"https://shop.taobao.com/?a=1&amp;b=2\" target=_blank>店铺</a>"
           "<img src=\"data:image/png;base64,AAAA\"><!-- note --> 3 < 4</div>",
           "a < b, <p class=\"one\" data-on=\"1\"><a href=\"https://x.cn/javascript:y\">z</a>",
       }) {
    EXPECT_EQ(safePage(html), fragmentPage(html));
    EXPECT_EQ(safeDescriptionPage(html), html);
  }
}

// The charset declaration goes where a browser sees the head begin, and the page as
// written is made safe after it goes in.
TEST(SafePage, TheCharsetGoesWhereTheHeadIs) {
  for (const Case& c : std::vector<Case>{
           {"<html g=\"><script>alert(1)</script>", fragmentPage("")},
           {"<html><!--<head>--><head lang=\"<head>\"><title>t</title></head></html>",
            "<html><!--<head>--><head lang=\"<head>\">\n<meta charset=\"gb18030\"><title>t</title>"
            "</head></html>"},
           {"<html><header>h</header><body>x</body></html>",
            "<html>\n<meta charset=\"gb18030\"><header>h</header><body>x</body></html>"},
           {"<html><head><meta charset=\" utf-16 \"><meta "
            "content='text/html;charset=\"ISO-2022-JP\"'"
            " http-equiv=Content-Type><base href=//e.cn/><meta http-equiv=refresh content=1>"
            "</head></html>",
            "<html><head><meta charset=\" gb18030 \"><meta content='text/html;charset=\"gb18030\"'"
            " http-equiv=Content-Type></head></html>"},
           // A fragment's own declaration too: the page is read again as a whole.
           {"<meta charset=utf-16><p>x</p>", fragmentPage("<meta charset=gb18030><p>x</p>")},
           {"\xFF\xFE<html><head></head></html>",
            "<html><head>\n<meta charset=\"gb18030\"></head></html>"},
           // A mark that comes to the start once the element before it is dropped (a fuzz
           // finding).
           {"<portal>\xFE\xFF<html><head></head></html>",
            "<html><head>\n<meta charset=\"gb18030\"></head></html>"},
       })
    EXPECT_EQ(safePage(c.html), c.safe) << c.html;
  EXPECT_EQ(safeDescriptionPage("<portal>\xFE\xFF<p>x</p>"), "<p>x</p>");
  EXPECT_EQ(safeDescriptionPage("<iframe src=x></iframe>\xEF\xBB\xBF<p>x</p>"), "<p>x</p>");

  // The 17 bytes that put a live script in the page when the declaration was put after the
  // first ">" following "<html", inside the attribute.
  const auto none = [](const Text&) { return Text(); };
  for (const Text& html :
       {Text("<html g=\"><script"), Text("<html g=\"><script>alert(1)</script>")}) {
    const Text page = composeDescriptionPage(html, "https://desc.alicdn.com/1", none);
    EXPECT_EQ(page.find("<script"), Text::npos) << page;
    EXPECT_EQ(withoutScripts(page), page);
  }
}

}  // namespace
}  // namespace taotu
