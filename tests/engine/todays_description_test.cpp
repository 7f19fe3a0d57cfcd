// Today's descriptions: every way a page names its document, the document made HTML, its
// pictures, and "详情.html" composed to show from the item's folder.
#include "engine/todays/description.h"

#include <gtest/gtest.h>

#include <map>

namespace taotu {
namespace {

// The address each page below is read against; it is https, and every protocol-relative name in
// the cases comes out as https.
const Text kPage = "https://item.taobao.com/item.htm?id=100";

// One case: a page's text and the description addresses expected from it, in page order; an empty
// list means the page names no description.
struct Named {
  Text page;
  // Absolute addresses, each at most once, even when the page names the same document in several
  // ways.
  TextList expected;
};

// Each case is run against kPage on its own, and a failure prints the page text, so one bad marker
// doesn't hide the others.
TEST(TodaysDescription, EveryWayAPageNamesItsDescription) {
  // The cases cover plain calls, JSON keys, ternaries on the protocol and escaped forms, then
  // names that must be rejected: keys that only contain "descUrl", empty values, item pages,
  // function calls and non-web schemes.
  for (const Named& c : std::vector<Named>{
           // The three markers pages have always used.
           {"g_config.dynamicScript(\"http://dsc.taobaocdn.com/i1/d.js\");",
            {"http://dsc.taobaocdn.com/i1/d.js"}},
           {"{\"descUrl\":\"http://dsc.taobaocdn.com/i2/d.js\"}",
            {"http://dsc.taobaocdn.com/i2/d.js"}},
           {"<div data-tfs-url=\"https://img.alicdn.com/tfscom/TB1desc\"></div>",
            {"https://img.alicdn.com/tfscom/TB1desc"}},
           // A ternary on the protocol: its https branch, whichever way it is written.
           {"g_config.dynamicScript(\"https:\" === location.protocol ? \"//desc.alicdn.com/i6/d\" "
            ": "
            "\"//dsc.taobaocdn.com/i6/d\");",
            {"https://desc.alicdn.com/i6/d"}},
           {"descUrl : location.protocol==='http:' ? '//dsc.taobaocdn.com/i7/d' : "
            "'//desc.alicdn.com/i7/d',",
            {"https://desc.alicdn.com/i7/d"}},
           {"descUrl: location.protocol !== 'https:' ? '//dsc.cn/i8/d' : '//desc.cn/i8/d',",
            {"https://desc.cn/i8/d"}},
           {"descUrl : '//itemcdn.tmall.com/desc/icoss!0690907579222!12316997544?var=desc',",
            {"https://itemcdn.tmall.com/desc/icoss!0690907579222!12316997544?var=desc"}},
           // Tmall names both; the https one is taken and the other never fetched.
           {"TShop.Setup({\"api\":{\"descUrl\":\"//dsc.taobaocdn.com/i9/d\","
            "\"httpsDescUrl\":\"//desc.alicdn.com/i9/d\",\"fetchDcUrl\":\"//x.cn/dc\"}});",
            {"https://desc.alicdn.com/i9/d"}},
           {"{\"apiItemDesc\":\"http://dsc.taobaocdn.com/i10/d\"}",
            {"http://dsc.taobaocdn.com/i10/d"}},
           {"{\"detailUrl\":\"https://itemcdn.tmall.com/1688offer/icoss11\"}",
            {"https://itemcdn.tmall.com/1688offer/icoss11"}},
           // Escaped, and several names of one document: fetched once, in page order.
           {"data-c=\"{&quot;descUrl&quot;:&quot;//desc.cn/12&quot;}\" "
            "\"descUrl\":\"\\/\\/desc.cn\\/12\""
            " g_config.dynamicScript(\"//desc.cn/13\")",
            {"https://desc.cn/12", "https://desc.cn/13"}},
           // Names that are no description's: part of a longer name, no address, an item page.
           {"{\"pcdescUrl\":\"//a.cn/1\",\"descUrlX\":\"//a.cn/2\",\"descUrl\":\"\",\"detailUrl\":"
            "\"//detail.tmall.com/item.htm?id=5\",\"detailUrl\":\"//detail.1688.com/offer/6.html\"}"
            " descUrl = someFunction('//a.cn/3')",
            {}},
           {"g_config.dynamicScript(\"javascript://a.cn/%0A\") descUrl:'file:///etc/passwd'", {}},
           // Branches that are no addresses: nothing, not a picture further down the page.
           {"descUrl : location.protocol==='http:' ? 'file:///x' : 'file:///x',\n"
            "counterApi: 1};</script><img src=\"//img.alicdn.com/imgextra/i1/a.jpg\">",
            {}},
           {"g_config.dynamicScript(\"https:\" === location.protocol ? x : y); "
            "var a = \"//img.alicdn.com/imgextra/i2/b.jpg\";",
            {}},
       })
    EXPECT_EQ(descriptionAddresses(c.page, kPage), c.expected) << c.page;
}

// Only the first eight names in the page are kept: the cap applies to distinct addresses in page
// order, and later ones are dropped rather than replacing earlier ones.
TEST(TodaysDescription, APageNamingManyDocumentsGetsTheFirstEightFetched) {
  Text page;
  TextList first;
  // Twelve distinct names, "//desc.cn/0" to "//desc.cn/11"; i runs 0 to 11, and only i from 0 to 7
  // goes into the expected list, so eight addresses are expected.
  for (int i = 0; i < 12; ++i) {
    page += "\"descUrl\":\"//desc.cn/" + std::to_string(i) + "\" ";
    if (i < 8) first.push_back("https://desc.cn/" + std::to_string(i));
  }
  // The later four, 8 to 11, must not appear.
  EXPECT_EQ(descriptionAddresses(page, kPage), first);
}

TEST(TodaysDescription, TheDocumentBecomesHtml) {
  struct Case {
    Text document;
    Text html;
  };
  for (const Case& c : std::vector<Case>{
           {"var desc='<p><img src=\"https://a.cn/1.jpg\"></p>\\\n<p>纯棉</p>';",
            "<p><img src=\"https://a.cn/1.jpg\"></p>\n<p>纯棉</p>"},
           {"  var desc = \"<p class=\\\"x\\\">it\\'s \\u5B9D\\u8D1D</p>\";",
            "<p class=\"x\">it's 宝贝</p>"},
           {"var offer_details={\"content\":\"<div id=\\\"offer-template-0\\\"><img "
            "src=\\\"https:\\/\\/cbu01.alicdn.com\\/img\\/ibank\\/a.jpg\\\"><\\/div>\"};",
            "<div id=\"offer-template-0\"><img "
            "src=\"https://cbu01.alicdn.com/img/ibank/a.jpg\"></div>"},
           {"{\"desc\" : \"<p>\\ud83d\\ude00</p>\"}", "<p>\x94\x39\xFC\x36</p>"},
           // A GBK character whose second byte is a backslash or a quote stays whole.
           {"var desc='\x95\\\x81'';", "\x95\\\x81'"},
           {"<p>already html</p>", "<p>already html</p>"},
           {"var desc=1;", "var desc=1;"},
           {"{\"other\":\"x\"}", "{\"other\":\"x\"}"},
           {"var desc='unclosed", "unclosed"},
       })
    EXPECT_EQ(descriptionHtml(c.document), c.html) << c.document;
}

const Text kDesc = "https://desc.alicdn.com/i6/d";

// One document holding each shape a picture can take: a plain src, a placeholder src with the real
// picture in data-lazy-src or data-ks-lazyload or data-src, a bare data attribute, an address as
// element text, a sized thumbnail of another picture, a CSS url(), a link that is no picture, and
// a picture the reference map below lacks.
const Text kHtml =
    "<p><img src=\"//img.alicdn.com/imgextra/a.jpg\"><img src=\"//a.tbcdn.cn/s.gif\"></p>"
    "<img src=\"https://cbu01.alicdn.com/cms/upload/other/lazyload.png\" "
    "data-lazy-src=\"https://cbu01.alicdn.com/img/ibank/b.jpg,https://cbu01.alicdn.com/cms/upload/"
    "other/lazyload.png\">"
    "<img data-ks-lazyload=\"//img.alicdn.com/imgextra/c.png\">"
    "<img src=\"//img.alicdn.com/tps/i3/T1loading-90-90.png\" data-src=\"//img.alicdn.com/imgextra/"
    "c.png_60x60.jpg\"><img src=\"//img.alicdn.com/imgextra/e.jpg\" data-src=\"//img.alicdn.com/"
    "imgextra/f.jpg\">"
    "<img size=790x1937>https://img.alicdn.com/imgextra/d.jpg</img>"
    "<img src=\"//img.alicdn.com/imgextra/a.jpg_310x310.jpg\" alt=\"same picture, a thumbnail\">"
    "<div style=\"background:url(//img.alicdn.com/tps/bg.gif)\"><a href=\"//shop.cn/?a=1&amp;b=2\">"
    "店铺</a></div><img src=\"//img.alicdn.com/imgextra/failed.jpg\">";

// Placeholders (s.gif, lazyload.png, the loading image) are dropped, and the "_310x310.jpg" and
// "_60x60.jpg" thumbnails fold onto a.jpg and c.png, so each of those is listed once.
TEST(TodaysDescription, PicturesAreEveryRealPictureOnce) {
  // Order is first appearance in the document, and each kind is the extension of the full-size
  // address: c.png stays ".png" although its thumbnail ends in ".jpg".
  EXPECT_EQ(descriptionPictures(kHtml, kDesc),
            (std::vector<PictureCandidate>{
                {"https://img.alicdn.com/imgextra/a.jpg", ".jpg"},
                {"https://cbu01.alicdn.com/img/ibank/b.jpg", ".jpg"},
                {"https://img.alicdn.com/imgextra/c.png", ".png"},
                {"https://img.alicdn.com/imgextra/e.jpg", ".jpg"},
                {"https://img.alicdn.com/imgextra/f.jpg", ".jpg"},
                {"https://img.alicdn.com/imgextra/d.jpg", ".jpg"},
                {"https://img.alicdn.com/tps/bg.gif", ".gif"},
                {"https://img.alicdn.com/imgextra/failed.jpg", ".jpg"},
            }));
}

// The rewritten page replaces every picture reference with the local name the reference function
// gives; where it gives an empty name (s.gif, failed.jpg) the address is left absolute, and a
// link's href is made absolute but not otherwise changed.
TEST(TodaysDescription, TheComposedPagePointsAtTheLocalFiles) {
  // The map's letters need not follow picture order: d.jpg is A2 while e.jpg is A4.
  const std::map<Text, Text> local = {
      {"https://img.alicdn.com/imgextra/a.jpg", "../主图及属性图/3.jpg"},
      {"https://cbu01.alicdn.com/img/ibank/b.jpg", "A0.jpg"},
      {"https://img.alicdn.com/imgextra/c.png", "A1.png"},
      {"https://img.alicdn.com/imgextra/d.jpg", "A2.jpg"},
      {"https://img.alicdn.com/tps/bg.gif", "A3&.gif"},
      {"https://img.alicdn.com/imgextra/e.jpg", "A4.jpg"},
      {"https://img.alicdn.com/imgextra/f.jpg", "A5.jpg"},
  };
  // An empty Text means the picture has no local copy.
  const auto reference = [&local](const Text& address) {
    const auto found = local.find(address);
    return found == local.end() ? Text() : found->second;
  };
  // A fragment is wrapped in a full document declaring gb18030; a placeholder src becomes the real
  // picture's local name, the text-only img gains a src and loses its text, and "&" in a local
  // name is written as "&amp;" inside the attribute.
  EXPECT_EQ(composeDescriptionPage(kHtml, kDesc, reference),
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gb18030\">\n<title>宝贝描述</title>\n"
            "</head>\n<body>\n"
            "<p><img src=\"../主图及属性图/3.jpg\"><img src=\"https://a.tbcdn.cn/s.gif\"></p>"
            "<img src=\"A0.jpg\" data-lazy-src=\"A0.jpg,A0.jpg\">"
            "<img src=\"A1.png\" data-ks-lazyload=\"A1.png\">"
            "<img src=\"A1.png\" data-src=\"A1.png\"><img src=\"A4.jpg\" data-src=\"A5.jpg\">"
            "<img src=\"A2.jpg\" size=790x1937></img>"
            "<img src=\"../主图及属性图/3.jpg\" alt=\"same picture, a thumbnail\">"
            "<div style=\"background:url(A3&amp;.gif)\"><a href=\"https://shop.cn/?a=1&amp;b=2\">"
            "店铺</a></div><img src=\"https://img.alicdn.com/imgextra/failed.jpg\">"
            "\n</body>\n</html>\n");
}

// A description that is already a whole document keeps its own html and head; only the declared
// charset becomes gb18030, whether it sat in a charset attribute or in an http-equiv content, with
// the tag's letter case left alone.
TEST(TodaysDescription, AWholeDocumentKeepsItsPageAndDeclaresGb18030) {
  const auto none = [](const Text&) { return Text(); };
  struct Case {
    Text html;
    Text composed;
  };
  // With no charset declared, a meta tag is inserted just after the head's opening tag, or after
  // the html tag when there is no head.
  for (const Case& c : std::vector<Case>{
           {"<html><head><meta charset=\"utf-8\"><title>t</title></head><body>x</body></html>",
            "<html><head><meta charset=\"gb18030\"><title>t</title></head><body>x</body></html>"},
           {"<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=GBK\"></HEAD>",
            "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=gb18030\"></HEAD>"},
           {"<html lang=\"zh\"><head lang=\"zh\"><title>t</title></head></html>",
            "<html lang=\"zh\"><head lang=\"zh\">\n<meta "
            "charset=\"gb18030\"><title>t</title></head></html>"},
           {"<html><body>x</body></html>",
            "<html>\n<meta charset=\"gb18030\"><body>x</body></html>"},
       })
    EXPECT_EQ(composeDescriptionPage(c.html, kDesc, none), c.composed) << c.html;
}

// The overload takes (html, address) pairs and joins their bodies with a newline in the order
// given; each is resolved against its own address, so the second document's "//img..." becomes
// http, not https.
TEST(TodaysDescription, SeveralDocumentsMakeOnePageInTheirOrder) {
  const auto local = [](const Text& address) {
    return address == "https://img.alicdn.com/imgextra/one.jpg" ? Text("A0.jpg") : Text();
  };
  // The local function maps only one.jpg; two.jpg keeps its absolute address.
  EXPECT_EQ(composeDescriptionPage({{"<p><img src=\"//img.alicdn.com/imgextra/one.jpg\"></p>",
                                     "https://desc.alicdn.com/1"},
                                    {"<p><img src=\"//img.alicdn.com/imgextra/two.jpg\"></p>",
                                     "http://dsc.taobaocdn.com/2"}},
                                   local),
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gb18030\">\n<title>宝贝描述</title>\n"
            "</head>\n<body>\n"
            "<p><img src=\"A0.jpg\"></p>\n"
            "<p><img src=\"http://img.alicdn.com/imgextra/two.jpg\"></p>"
            "\n</body>\n</html>\n");
}

// What a hostile description could make a browser run from the local file is taken out; the
// rest stays byte for byte.
TEST(TodaysDescription, TheLocalPageRunsNoCode) {
  // Each case pairs an input fragment with the exact text withoutScripts must return.
  struct Case {
    Text html;
    Text harmless;
  };
  // Script elements go with their content, even when the closing tag is never found, along with
  // event-handler attributes in any letter case and javascript:, vbscript: and data: targets,
  // entity-encoded or not; everything else is compared byte for byte.
  for (const Case& c : std::vector<Case>{
           {"<p>甲</p><script>alert(1)</script><p>乙</p>", "<p>甲</p><p>乙</p>"},
           {"<SCRIPT src=\"//x.cn/a.js\"></SCRIPT ><svg><script>x</script></svg>", "<svg></svg>"},
           {"<p>a<script>never closed</p>", "<p>a"},
           {"<script>var s = '</scriptx>';</script>b", "b"},
           {"<img src=\"a.jpg\" onerror=\"alert(1)\">", "<img src=\"a.jpg\">"},
           {"<img src=a.jpg ONLOAD=alert(1) alt=x>", "<img src=a.jpg alt=x>"},
           {"<img/onerror=alert(1)>", "<img>"},
           {"<img alt=\"a>b\" onclick='x' title=t>", "<img alt=\"a>b\" title=t>"},
           {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
           {"<a href=\" JaVa&#x09;Script&colon;alert(1)\">x</a>", "<a>x</a>"},
           {"<a href='&#106;avascript:alert(1)'>x</a><a href=vbscript:x>y</a>", "<a>x</a><a>y</a>"},
           {"<iframe srcdoc=\"&lt;script&gt;alert(1)&lt;/script&gt;\"></iframe>",
            "<iframe></iframe>"},
           {"<iframe src=\"data:text/html,x\"></iframe><object data=data:text/html,x></object>",
            "<iframe></iframe><object></object>"},
           // Removing an element never lets what stood around it make a tag.
           {"<<script>x</script>img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)>"},
           // Harmless as it stands.
           {"<img src=\"data:image/png;base64,AAAA\"><a href=\"https://x.cn/javascript:y\">z</a>",
            "<img src=\"data:image/png;base64,AAAA\"><a href=\"https://x.cn/javascript:y\">z</a>"},
           {"a < b, 3<4, <!-- note --> <p class=\"one\" data-on=\"1\">",
            "a < b, 3<4, <!-- note --> <p class=\"one\" data-on=\"1\">"},
       })
    EXPECT_EQ(withoutScripts(c.html), c.harmless) << c.html;

  // The composed page must strip the same things, not only withoutScripts when called alone.
  const auto none = [](const Text&) { return Text(); };
  const Text page = composeDescriptionPage(
      "<img src=\"//img.alicdn.com/imgextra/a.jpg\" onload=\"steal()\"><script>x()</script>", kDesc,
      none);
  // Neither the onload handler nor the script body may survive the picture rewriting.
  EXPECT_EQ(page.find("steal"), Text::npos) << page;
  EXPECT_EQ(page.find("x()"), Text::npos) << page;
}

}  // namespace
}  // namespace taotu
