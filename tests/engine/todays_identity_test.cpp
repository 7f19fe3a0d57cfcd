// One picture under many addresses is one picture, and two pictures are never one; and the
// parts of a page that say whose a picture is.
#include <gtest/gtest.h>

#include "engine/todays/item_pictures.h"
#include "engine/todays/links.h"
#include "engine/todays/picture_identity.h"

namespace taotu {
namespace {

// Takes the full-size address first, so any size suffix or resize-only query is gone before
// pictureIdentity sees the address. The tests therefore compare what a saved picture would be
// keyed by, not what pictureIdentity alone returns.
Text identityOf(const Text& address) {
  return pictureIdentity(fullSizeAddress(address));
}

// Each group below is one picture reached through different hosts, schemes, path forms and size
// suffixes, and every form must reduce to the same identity. For example, "…/" + seller +
// "_400x400.jpg_.webp" loses everything after the first ".jpg" in fullSizeAddress, which leaves
// the bare name.
TEST(TodaysIdentity, OnePictureWhateverTheHostSchemeOrPathForm) {
  // A name carrying the seller's number after "_!!" names one upload, so its identity is the name
  // alone, with no host or path.
  const Text seller = "TB2bje8gXXXXXXXXXXXXXXXXXXX_!!134583372.jpg";
  for (const Text& address : TextList{
           "https://gd1.alicdn.com/imgextra/i1/134583372/" + seller,
           "http://gd4.alicdn.com/imgextra/i4/134583372/" + seller,
           "https://img.alicdn.com/bao/uploaded/i1/" + seller,
           "https://gdp.alicdn.com/bao/uploaded/i3/134583372/" + seller + "_60x60q90.jpg",
           "https://img.alicdn.com/imgextra/i1/134583372/" + seller + "_400x400.jpg_.webp",
           "https://img.alicdn.com/imgextra/i1/134583372/" + seller + "_q50.jpg_.webp",
       })
    EXPECT_EQ(identityOf(address), seller) << address;

  // 1688 names put their sizes after a dot (".220x220", ".search") or an underscore ("_b.jpg"), or
  // they carry a resize-only query. Each of these must come back to the plain "-cib.jpg" name.
  const Text cib = "O1CN01jzXXXXXXXX_!!935747093-0-cib.jpg";
  for (const Text& address : TextList{
           "https://cbu01.alicdn.com/img/ibank/" + cib,
           "https://cbu01.alicdn.com/img/ibank/O1CN01jzXXXXXXXX_!!935747093-0-cib.220x220.jpg",
           "https://cbu01.alicdn.com/img/ibank/O1CN01jzXXXXXXXX_!!935747093-0-cib.search.jpg",
           "https://cbu02.alicdn.com/img/ibank/" + cib + "_b.jpg",
           "https://cbu01.alicdn.com/img/ibank/" + cib + "?x-oss-process=image/resize,w_400",
       })
    EXPECT_EQ(identityOf(address), cib) << address;

  // An upload's own name is one picture whatever query rides on it.
  const Text boss = "O1CN01sb2K1Gx9QyAbCdEfG_!!0-350475995.png";
  // The "?p=superboss_…" query and the "#x" fragment differ between the first two forms and are
  // missing from the third. All three still expect the bare name, so neither the query nor the
  // fragment counts on a name of this kind.
  for (const Text& address : TextList{
           "https://img.alicdn.com/imgextra/i3/350475995/" + boss + "?p=superboss_a1b2c3",
           "https://img.alicdn.com/imgextra/i3/350475995/" + boss + "?p=superboss_d4#x",
           "https://gd2.alicdn.com/imgextra/i3/350475995/" + boss,
       })
    EXPECT_EQ(identityOf(address), boss) << address;
  // An old "TB1…-number" name behaves the same way: the query is dropped and the last path element
  // is the whole identity.
  EXPECT_EQ(identityOf("https://img.alicdn.com/imgextra/i3/TB1sb2K1Gx9QyAbCdEfGX-350475995.png"
                       "?p=superboss_1"),
            "TB1sb2K1Gx9QyAbCdEfGX-350475995.png");

  // The marketplaces' own names without a seller, and 1688's numbered uploads.
  EXPECT_EQ(identityOf("https://img.alicdn.com/imgextra/i2/TB1boGUAVzqK1RjSZFvXXcB7VXa.png"),
            identityOf("https://gw.alicdn.com/bao/uploaded/TB1boGUAVzqK1RjSZFvXXcB7VXa.png"));
  // Only equality is checked here, not the value itself. The numbered "…_1.jpg" upload must match
  // across hosts and across the depth of its date folders, even though the second form also
  // carries a dotted size.
  EXPECT_EQ(identityOf("https://cbu01.alicdn.com/img/ibank/2019/123/456/10000000001_1.jpg"),
            identityOf("https://img.china.alibaba.com/img/ibank/2019/10000000001_1.400x400.jpg"));
}

// Each pair names two different pictures, so their identities must differ. This covers common
// names in different folders, another seller's number, another extension, a query that does more
// than resize, and a change in letter case.
TEST(TodaysIdentity, TwoPicturesAreNeverOne) {
  struct Pair {
    Text a, b;
  };
  for (const Pair& p : {
           // A name that may repeat keeps its path.
           Pair{"https://a.cn/shop1/1.jpg", "https://a.cn/shop2/1.jpg"},
           Pair{"https://a.cn/img/banner.png", "https://b.cn/css/banner.png"},
           Pair{"https://a.cn/u/TB1short.jpg", "https://a.cn/v/TB1short.jpg"},
           // Another seller, another upload, another kind.
           Pair{"https://img.alicdn.com/imgextra/i1/1/TB2x_!!1.jpg",
                "https://img.alicdn.com/imgextra/i1/2/TB2x_!!2.jpg"},
           Pair{"https://img.alicdn.com/imgextra/i1/1/O1CN01a_!!1.jpg",
                "https://img.alicdn.com/imgextra/i1/1/O1CN01a_!!1.png"},
           // On a name that may repeat, a query that does more than resize names another
           // picture.
           Pair{"https://a.cn/p/getimage.jpg?id=1", "https://a.cn/p/getimage.jpg?id=2"},
           // Letter case is the server's business.
           Pair{"https://a.cn/p/O1CN01Abcdefgh.jpg", "https://a.cn/p/O1CN01abcdefgh.jpg"},
       }) {
    // Both addresses are streamed so that a failure shows which pair collided.
    EXPECT_NE(identityOf(p.a), identityOf(p.b)) << p.a << " " << p.b;
  }
  // A plain name such as "1.jpg" keeps its path in its identity, but not its host or scheme. The
  // same path on another host with a size suffix is still one picture, while "shop1" against
  // "shop2" in the loop above is two.
  EXPECT_EQ(identityOf("https://a.cn/shop1/1.jpg"),
            identityOf("http://b.cn/shop1/1.jpg_60x60.jpg"));
}

// Adding an address as its own alternate, or adding the same alternate twice, changes nothing. The
// first-added order is kept. Looking up an address that was only ever an alternate gives an empty
// list, so the link runs one way only.
TEST(TodaysIdentity, OtherAddressesAreKeptOnceInTheOrderNamed) {
  OtherAddresses others;
  others.add("https://a.cn/1.jpg", "https://b.cn/1.jpg");
  others.add("https://a.cn/1.jpg", "https://a.cn/1.jpg");
  others.add("https://a.cn/1.jpg", "https://c.cn/1.jpg");
  others.add("https://a.cn/1.jpg", "https://b.cn/1.jpg");
  EXPECT_EQ(others.of("https://a.cn/1.jpg"),
            (TextList{"https://b.cn/1.jpg", "https://c.cn/1.jpg"}));
  EXPECT_EQ(others.of("https://b.cn/1.jpg"), TextList{});
}

// The item page's address: "//" addresses on the page resolve to https against it, and its id 100
// marks which item's links are the page's own.
const Text kPage = "https://item.taobao.com/item.htm?id=100";

TEST(TodaysIdentity, ThePartsOfThePageSayWhoseAPictureIs) {
  struct Case {
    const char* name;
    Text page;
    TextList expected;
  };
  // Both are protocol-relative, so every expected address gains the "https:" prefix through kPage.
  const Text a = "//img.alicdn.com/imgextra/i1/9/O1CN01aaaa_!!9.jpg";
  const Text b = "//img.alicdn.com/imgextra/i2/9/O1CN01bbbb_!!9.jpg";
  const TextList both = {"https:" + a, "https:" + b};
  // Each case is a small page together with the exact ordered list of addresses itemPictures must
  // return. The name describes which part of the page decides whether a picture belongs to the
  // item.
  for (const Case& c : std::vector<Case>{
           {"the marketplace's module around the gallery is its frame, not the shop's",
            "<div class=\"J_TModule\" data-widgetid=\"1\"><ul id=\"J_UlThumb\"><li><img src=\"" +
                a + "_60x60.jpg\"></li></ul></div><script>g={\"auctionImages\":[\"" + a + "\",\"" +
                b + "\"]}</script>",
            both},
           {"a shop module without the item's parts is the shop's",
            "<div data-widgetid=\"2\"><img src=\"" + b + "\"></div><img id=\"J_ImgBooth\" src=\"" +
                a + "\">",
            {"https:" + a}},
           {"the gallery comes first wherever the page writes it",
            "<ul class=\"J_TSaleProp\"><li><a style=\"background:url(" + b +
                "_30x30.jpg)\"></a></li></ul><div class=\"PicGallery--root\"><img src=\"" + a +
                "\"></div>",
            both},
           {"a background outside the gallery and the choices is decoration",
            "<a class=\"favbtn\" style=\"background:url(" + b + ")\"></a><img src=\"" + a + "\">",
            {"https:" + a}},
           {"sized names, script logos and backgrounds are the site's",
            "<img src=\"//img.alicdn.com/imgextra/i1/O1CN01x_!!6000000001234-2-tps-70-70.png\">"
            "<img src=\"//img.alicdn.com/imgextra/i1/TB1boGUAVzqK1RjSZFvXXcB7VXa-58-60.png\">"
            "<script>d={\"logo\":\"" +
                b + "\",\"shop\":{\"bgImage\":\"" + b + "\"},\"offerImgList\":[\"" + a +
                "\"]}</script>",
            {"https:" + a}},
           {"a drawn description and a <style> element are not the item's",
            "<style>.x{background:url(" + b + ")}</style><div id=\"J_DivItemDesc\"><img src=\"" +
                b + "\"></div><img src=\"" + a + "\">",
            {"https:" + a}},
           {"a box named for the description or the shop around the gallery is a frame",
            "<div class=\"main-desc-wrap\"><div class=\"shop-item-box\"><img id=\"J_ImgBooth\" "
            "src=\"" +
                a + "\"><div class=\"J_TModule\"><img src=\"" + b +
                "\"></div><div id=\"J_DivItemDesc\"><img src=\"" + b + "\"></div></div></div>",
            {"https:" + a}},
           {"the item's data in a module is the item's by its keys; the module's own is not",
            "<div class=\"J_TModule\"><script>TShop.Setup({\"slides\":[\"" + b +
                "\"],\"propertyPics\":{\"default\":[\"" + a + "\"]}})</script></div>",
            {"https:" + a}},
           {"a video's box in the gallery holds its cover, not the first main picture",
            "<ul class=\"PicGallery--thumbnails\"><li class=\"PicGallery--videoThumb\"><img "
            "src=\"" +
                b + "_60x60.jpg\"></li><li><img src=\"" + a + "_60x60.jpg\"></li></ul>",
            {"https:" + a, "https:" + b}},
           {"a main picture that is also the video's cover stays the first",
            "<video poster=\"" + a + "\"></video><ul id=\"J_UlThumb\"><li><img src=\"" + a +
                "_60x60.jpg\"></li><li><img src=\"" + b + "_60x60.jpg\"></li></ul>",
            both},
           {"elsewhere, a picture that links away is the shop's banner",
            "<a href=\"//shop1.taobao.com/category.htm\"><img src=\"" + b +
                "\"></a><a href=\"javascript:;\"><img src=\"" + a + "\"></a>",
            {"https:" + a}},
           {"script data: a sku's picture, then the video cover, wherever they stand",
            "<script>x={\"video\":{\"coverUrl\":\"" + b + "\"},\"skuProps\":[{\"value\":[{" +
                "\"imageUrl\":\"" + a + "\"}]}]}</script>",
            both},
       }) {
    // Only the addresses are compared here; kinds are checked in the links tests.
    TextList got;
    for (const PictureCandidate& picture : itemPictures(c.page, kPage))
      got.push_back(picture.address);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// One name appears three times: as a sized thumbnail in the gallery, under a "bao/uploaded" path
// in script data, and as the thumbnail's own full-size address.
TEST(TodaysIdentity, ThePageNamesEachPictureOnceWithItsOtherAddresses) {
  const Text name = "TB2same_!!134583372.jpg";
  const Text page = "<ul id=\"J_UlThumb\"><li><img src=\"//gd2.alicdn.com/imgextra/i2/134583372/" +
                    name + "_50x50.jpg\"></li></ul><script>auctionImages:[\"//img.alicdn.com/bao/" +
                    "uploaded/i2/" + name + "\",\"https://gd2.alicdn.com/imgextra/i2/134583372/" +
                    name + "\"]</script>";
  const std::vector<PictureCandidate> pictures = itemPictures(page, kPage);
  // All three forms share one identity, so exactly one candidate must come out.
  ASSERT_EQ(pictures.size(), 1u);
  // The kept address is the thumbnail's full size, which is the form the page wrote first.
  EXPECT_EQ(pictures[0].address, "https://gd2.alicdn.com/imgextra/i2/134583372/" + name);
  // Only the "bao/uploaded" form is listed as an alternate. The third script address is the same
  // text as the kept address, so it adds nothing.
  EXPECT_EQ(pictures[0].alternates, TextList{"https://img.alicdn.com/bao/uploaded/i2/" + name});
}

}  // namespace
}  // namespace taotu
