// The picture rules of today's pages: full size and kind by name and path, the site's chrome,
// the item page's own pictures against other items', style sheets, and the item's number.
#include "engine/todays/item_pictures.h"
#include "engine/todays/links.h"

#include <gtest/gtest.h>

#include "engine/todays/item_id.h"

namespace taotu {
namespace {

// The given input and the output expected from it, shared by the table tests in this file.
struct Pair {
  Text given;
  Text expected;
};

// fullSizeAddress works on the last path element only. It cuts everything after the first picture
// extension that is followed by an underscore size suffix, or by a dotted size or the words
// "search" or "summ". For example, ".jpg_110x10000Q75.jpg_.webp" becomes ".jpg".
TEST(TodaysLinks, FullSizeDropsEverySuffixAfterTheFirstPictureExtension) {
  // The base has no extension; each pair below appends one together with its suffix.
  const Text u = "https://gd4.alicdn.com/imgextra/i4/2206570330851/O1CN01Rn_!!2206570330851";
  for (const Pair& p : {
           // The extension kept is the first one in the name, whatever format the suffix asks for,
           // so a ".png" served as "_50x50.jpg" stays ".png".
           Pair{u + ".jpg_400x400.jpg", u + ".jpg"},
           Pair{u + ".png_50x50.jpg", u + ".png"},
           Pair{u + ".jpg_430x430q90.jpg", u + ".jpg"},
           Pair{u + ".jpg_60x60q90.jpg", u + ".jpg"},
           Pair{u + ".jpg_110x10000Q75.jpg_.webp", u + ".jpg"},
           Pair{u + ".jpg_q50.jpg_.webp", u + ".jpg"},
           Pair{u + ".jpg_.webp", u + ".jpg"},
           Pair{u + ".jpg_90x90q30.jpg", u + ".jpg"},
           Pair{u + ".jpg_q90.jpg", u + ".jpg"},
           Pair{u + ".jpeg_400x400.jpg", u + ".jpeg"},
           Pair{u + ".gif_60x60.gif", u + ".gif"},
           Pair{u + ".JPG_60x60.JPG", u + ".JPG"},
           // 1688 writes its sizes after a dot.
           Pair{"https://cbu01.alicdn.com/img/ibank/2019/a.jpg.400x400.jpg",
                "https://cbu01.alicdn.com/img/ibank/2019/a.jpg"},
           Pair{"https://cbu01.alicdn.com/img/ibank/O1CN01a!!22-0-cib.220x220.jpg",
                "https://cbu01.alicdn.com/img/ibank/O1CN01a!!22-0-cib.jpg"},
           Pair{"https://cbu01.alicdn.com/img/ibank/a.search.jpg",
                "https://cbu01.alicdn.com/img/ibank/a.jpg"},
           Pair{"https://cbu01.alicdn.com/img/ibank/a.summ.png",
                "https://cbu01.alicdn.com/img/ibank/a.png"},
           // Only a size or those two words: other dotted names are the picture's own.
           Pair{"https://a.cn/i/v1.2.jpg", "https://a.cn/i/v1.2.jpg"},
           Pair{"https://a.cn/i/a.220x.jpg", "https://a.cn/i/a.220x.jpg"},
           Pair{"https://a.cn/i/.search.jpg", "https://a.cn/i/.search.jpg"},
           Pair{"https://cbu01.alicdn.com/img/ibank/a.jpg.search.jpg",
                "https://cbu01.alicdn.com/img/ibank/a.jpg"},
           Pair{"https://cbu01.alicdn.com/img/ibank/a.jpg.summ.jpg",
                "https://cbu01.alicdn.com/img/ibank/a.jpg"},
           // A query that only resizes goes; any other stays whole; a fragment goes.
           Pair{"https://a.cn/i/a.jpg?x-oss-process=image/resize,w_400", "https://a.cn/i/a.jpg"},
           Pair{"https://a.cn/i/a.jpg?x-oss-process=a&x-oss-process=b#top", "https://a.cn/i/a.jpg"},
           Pair{"https://a.cn/i/a.jpg?v=2&x-oss-process=a",
                "https://a.cn/i/a.jpg?v=2&x-oss-process=a"},
           Pair{"https://a.cn/i/a.jpg_60x60.jpg?t=1", "https://a.cn/i/a.jpg?t=1"},
           // Only the last path element; a suffix mark with nothing after it stays.
           Pair{"https://a.cn/x.jpg_1/b.png", "https://a.cn/x.jpg_1/b.png"},
           Pair{"https://a.cn/i/a.jpg_", "https://a.cn/i/a.jpg_"},
           Pair{"https://a.cn/i/a.jpgx.png_50x50.jpg", "https://a.cn/i/a.jpgx.png"},
           Pair{"https://a.cn/i/TB1abc", "https://a.cn/i/TB1abc"},
           Pair{"https://a.cn", "https://a.cn"},
           Pair{"https://a.cn?x-oss-process=1", "https://a.cn"},
           // By name and path only: the host plays no part.
           Pair{"http://127.0.0.1:8080/imgextra/a.jpg_50x50.jpg",
                "http://127.0.0.1:8080/imgextra/a.jpg"},
           Pair{"http://a.jpg_50x50.jpg/b.gif", "http://a.jpg_50x50.jpg/b.gif"},
       })
    EXPECT_EQ(fullSizeAddress(p.given), p.expected) << p.given;
}

// pictureKind is the lower-cased picture extension of the last path element, read after any size
// suffix has been dropped and with the query ignored. It is empty when that element has no picture
// extension: a trailing "_" or "x" spoils ".jpg", ".css" is not a picture, and ".jpg" in an
// earlier element or in the query does not count.
TEST(TodaysLinks, KindIsThePictureExtensionItself) {
  for (const Pair& p : {
           Pair{"https://a.cn/i/a.jpg", ".jpg"},
           Pair{"https://a.cn/i/a.png_50x50.jpg", ".png"},
           Pair{"https://a.cn/i/a.JPEG", ".jpeg"},
           Pair{"https://a.cn/i/a.webp", ".webp"},
           Pair{"https://a.cn/i/a.gif?t=1", ".gif"},
           Pair{"https://a.cn/i/a.jpg_", ""},
           Pair{"https://a.cn/i/a.jpgx", ""},
           Pair{"https://a.cn/i/a.css", ""},
           Pair{"https://a.cn/a.jpg/desc", ""},
           Pair{"https://a.cn/desc?f=a.jpg", ""},
       })
    EXPECT_EQ(pictureKind(p.given), p.expected) << p.given;
}

// The three predicates are checked independently on each address. A "tps" gif is both a spacer and
// site chrome, "tfs" is chrome but "tfscom" is not, and seller paths ("imgextra", "bao/uploaded",
// "img/ibank") count only in the path, never in the host or the query.
TEST(TodaysLinks, ChromeSpacersAndSellerPicturesByPath) {
  struct Case {
    Text address;
    bool spacer, chrome, seller;
  };
  for (const Case& c : {
           Case{"https://a.tbcdn.cn/s.gif", true, false, false},
           Case{"https://assets.alicdn.com/s.gif", true, false, false},
           Case{"https://a.cn/p/spaceball.gif", true, false, false},
           Case{"https://cbu01.alicdn.com/cms/upload/other/lazyload.png", true, false, false},
           Case{"https://img.alicdn.com/tps/i4/T10B2IXb4cXXcHmcPq-85-85.gif", true, true, false},
           Case{"https://img.alicdn.com/tps/i1/TB1logo.png", false, true, false},
           Case{"https://gw.alicdn.com/tfs/TB1icon-24-24.png", false, true, false},
           Case{"https://img.alicdn.com/tfscom/TB1desc", false, false, false},
           Case{"https://img.alicdn.com/imgextra/i4/1/a.jpg", false, false, true},
           Case{"https://gd1.alicdn.com/bao/uploaded/i1/a.jpg", false, false, true},
           Case{"https://cbu01.alicdn.com/img/ibank/a.jpg", false, false, true},
           Case{"https://imgextra.cn/a.jpg", false, false, false},
           Case{"https://a.cn/x?p=/imgextra/a.jpg", false, false, false},
       }) {
    EXPECT_EQ(isSpacer(c.address), c.spacer) << c.address;
    EXPECT_EQ(isSiteChrome(c.address), c.chrome) << c.address;
    EXPECT_EQ(isSellerPicture(c.address), c.seller) << c.address;
  }
}

// Item id 100: a link to this item keeps its picture as the page's own, while links to other ids
// do not.
const Text kPage = "https://item.taobao.com/item.htm?id=100";

// The logo (a "tps" path), the spacer src, the plain banner image and the "tps" picture in the
// script are all absent from the result. The gallery's data-src wins over its spacer src, and the
// booth's "_400x400" form of a.jpg is the same picture, so a.jpg appears once. The poster, the
// script webp and the picture linked to item 100 survive, each at full size.
TEST(TodaysLinks, ItemPicturesAreTheSellersOwnOnceEachAtFullSize) {
  const Text page =
      "<img src=\"//img.alicdn.com/tps/i1/TB1logo.png\">"
      "<ul id=\"J_UlThumb\"><li><a href=\"#\"><img "
      "data-src=\"//gd2.alicdn.com/imgextra/a.jpg_50x50.jpg\" "
      "src=\"//assets.alicdn.com/s.gif\"></a></li>"
      "<li><a href=\"#\"><img data-src=\"//gd2.alicdn.com/imgextra/b.png_50x50.jpg\"></a></li></ul>"
      "<img id=\"J_ImgBooth\" src=\"//gd2.alicdn.com/imgextra/a.jpg_400x400.jpg\">"
      "<img src=\"//a.cn/banner.jpg\">"
      "<video poster=\"//a.cn/cover.jpg_600x600.jpg\"></video>"
      "<script>g_config={images:[\"//a.cn/i2/c.webp\",\"//img.alicdn.com/tps/d.jpg\"]};</script>"
      // The page's own item linked from a picture is still its own.
      "<a href=\"//item.taobao.com/item.htm?id=100\"><img "
      "src=\"//gd1.alicdn.com/bao/uploaded/e.gif\"></a>";
  // Whole candidates are compared here, so each kind must match its full-size extension.
  EXPECT_EQ(itemPictures(page, kPage), (std::vector<PictureCandidate>{
                                           {"https://gd2.alicdn.com/imgextra/a.jpg", ".jpg"},
                                           {"https://gd2.alicdn.com/imgextra/b.png", ".png"},
                                           {"https://a.cn/cover.jpg", ".jpg"},
                                           {"https://a.cn/i2/c.webp", ".webp"},
                                           {"https://gd1.alicdn.com/bao/uploaded/e.gif", ".gif"},
                                       }));
}

// Pictures inside links to items 201 and 202 are dropped, including an upper-case tag and an image
// nested in a span. Script records tied to item 203 or to offer 204 are dropped too. The record
// whose itemId is 100 is kept, and a picture after a closed link to item 205 belongs to the page
// again.
TEST(TodaysLinks, ThumbnailsOfOtherItemsAreLeft) {
  const Text page =
      "<div class=\"tb-shop-rec\"><ul>"
      "<li><a href=\"//item.taobao.com/item.htm?spm=a1&amp;id=201\" target=\"_blank\">"
      "<img data-ks-lazyload=\"//gd3.alicdn.com/bao/uploaded/i3/r1.jpg_160x160.jpg\"></a></li>"
      "<li><A HREF=\"https://detail.tmall.com/item.htm?id=202\"><span><img src=\"//img.alicdn.com/"
      "imgextra/r2.jpg_160x160q90.jpg\"></span></A></li></ul></div>"
      "<script>var "
      "rec={\"list\":[{\"itemId\":\"203\",\"pic\":\"//img.alicdn.com/bao/uploaded/r3.jpg\"},"
      "{\"url\":\"//detail.1688.com/offer/204.html\",\"images\":[\"//cbu01.alicdn.com/img/ibank/"
      "r4.jpg\"]},"
      "{\"itemId\":\"100\",\"pic\":\"//img.alicdn.com/bao/uploaded/own.jpg\"}]};</script>"
      // After the link closes, a picture is the page's again.
      "<a href=\"//item.taobao.com/item.htm?id=205\">other</a><img "
      "src=\"//img.alicdn.com/imgextra/m.jpg\">";
  EXPECT_EQ(itemPictures(page, kPage), (std::vector<PictureCandidate>{
                                           {"https://img.alicdn.com/bao/uploaded/own.jpg", ".jpg"},
                                           {"https://img.alicdn.com/imgextra/m.jpg", ".jpg"},
                                       }));
}

TEST(TodaysLinks, StyleSheetsAreTheLinksToSheets) {
  const Text page =
      "<link rel=\"stylesheet\" "
      "href=\"//g.alicdn.com/??kissy/k/1.4.2/css/base.css,tb/item/1.0/item.css\">"
      "<link rel=\"dns-prefetch\" href=\"//g.alicdn.com\"><LINK REL=stylesheet "
      "HREF=//a.cn/s.php?f=1>"
      "<link href=\"http:\\/\\/a.cn\\/x.css\" rel=\"alternate\"><link rel=\"icon\" "
      "href=\"//a.cn/i.ico\">"
      "<link rel=\"stylesheet\" href=\"/relative.css\"><link rel=\"stylesheet\" "
      "href=\"file:///x.css\">"
      "<link rel=\"stylesheet\" href=\"//a.cn/s.php?f=1\">";
  EXPECT_EQ(styleSheetAddresses(page, kPage),
            (TextList{"https://g.alicdn.com/??kissy/k/1.4.2/css/base.css,tb/item/1.0/item.css",
                      "https://a.cn/s.php?f=1", "http://a.cn/x.css"}));
}

// Every url() and each image-set entry is resolved against the sheet's own address. "../i/a.png"
// under "/css/" gives "/i/a.png", and bare "c.png" stays in "/css/". Size suffixes go, the
// repeated a.png is listed once, and the font is not a picture. The spacer "/s.gif" is still
// listed from a sheet.
TEST(TodaysLinks, SheetPicturesAreEveryPictureTheSheetNames) {
  const Text sheet =
      ".a{background:url(../i/a.png)}.b{background:url(//a.cn/b.jpg_60x60.jpg)}"
      ".c{background:image-set('c.png' 1x,'c@2x.png' 2x)}.d{background:url(../i/a.png)}"
      ".e{background:url(/s.gif)}.f{src:url(font.woff)}";
  EXPECT_EQ(sheetPictures(sheet, "http://a.cn/css/x.css"), (std::vector<PictureCandidate>{
                                                               {"http://a.cn/i/a.png", ".png"},
                                                               {"http://a.cn/b.jpg", ".jpg"},
                                                               {"http://a.cn/css/c.png", ".png"},
                                                               {"http://a.cn/css/c@2x.png", ".png"},
                                                               {"http://a.cn/s.gif", ".gif"},
                                                           }));
}

// The number comes only from a query parameter named exactly "id" or from a 1688
// "/offer/<digits>.html" path. "userid", "uid", a non-numeric id and an "offer" path ending in
// ".jpg" all give an empty text.
TEST(ItemId, TheItemNumberOfAnAddressOrAPage) {
  for (const Pair& p : {
           Pair{"https://item.taobao.com/item.htm?id=520000000001", "520000000001"},
           Pair{"https://detail.tmall.com/item.htm?spm=a&id=520000000002&sku=1", "520000000002"},
           Pair{"https://item.taobao.com/item.htm?userid=7&id=520000000003", "520000000003"},
           Pair{"https://detail.1688.com/offer/612345678901.html?spm=a", "612345678901"},
           Pair{"https://item.taobao.com/item.htm?id=abc", ""},
           Pair{"https://item.taobao.com/item.htm?uid=5", ""},
           Pair{"https://a.cn/offer/12.jpg", ""},
       })
    EXPECT_EQ(itemIdOfAddress(p.given), p.expected) << p.given;

  // A saved file's address holds no number, so every case below must find the number in the page
  // text itself.
  const Text saved = "file:///home/u/item.html";
  // The sources read are: the browser's "saved from" comment, the canonical link, a script key
  // with spaces and single quotes, a bare JSON number, an entity-quoted attribute, and a
  // backslash-escaped "offerId".
  for (const Pair& p : {
           Pair{"<!-- saved from url=(0050)https://item.taobao.com/item.htm?id=520000000004 -->",
                "520000000004"},
           Pair{"<link rel=\"canonical\" href=\"//item.taobao.com/item.htm?id=520000000005\">",
                "520000000005"},
           Pair{"<script>var g_config={itemId : '520000000006'}</script>", "520000000006"},
           Pair{"{\"item\":{\"itemId\":520000000007}}", "520000000007"},
           Pair{"data-c=\"{&quot;itemId&quot;:&quot;520000000008&quot;}\"", "520000000008"},
           Pair{"\\\"offerId\\\":\\\"612345678902\\\"", "612345678902"},
           // Keys that only end in the name, or hold no digits, give nothing.
           Pair{"{\"relatedItemId\":\"1\",\"itemIds\":\"2\",\"itemId\":\"x\"}", ""},
           // The canonical link comes before script data, which may list other items first.
           Pair{"{\"itemId\":\"9\"}<link href=\"//detail.tmall.com/item.htm?id=520000000009\" "
                "rel=\"canonical\">",
                "520000000009"},
       })
    EXPECT_EQ(pageItemId(p.given, saved), p.expected) << p.given;
  // The page address carries its own offer number, and that number is returned rather than the "9"
  // in the script data.
  EXPECT_EQ(pageItemId("{\"itemId\":\"9\"}", "https://detail.1688.com/offer/612345678903.html"),
            "612345678903");
}

}  // namespace
}  // namespace taotu
