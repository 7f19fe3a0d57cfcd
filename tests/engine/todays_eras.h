// The item pages of each era under tests/fixtures/todays/, with what the rules of today's
// pages should find in each: shared by the rule tests and the harvest's property test.
#pragma once

#include <string>
#include <vector>

#include "engine/todays/document_text.h"
#include "engine/todays/item_pictures.h"
#include "engine/todays/links.h"
#include "tests/support/test_server.h"

namespace taotu::test {

// Where the fixtures' "{{ORIGIN}}" and "//{{HOST}}" point in the rule tests.
inline const std::string kEraOrigin = "http://127.0.0.1:8080";

// A fixture's text for a server at `origin` ("http://127.0.0.1:PORT"): "{{ORIGIN}}" is the
// origin, "{{HOST}}" its host and port (protocol-relative and escaped addresses need them).
inline std::string withServer(std::string text, const std::string& origin = kEraOrigin) {
  const std::string host = origin.substr(origin.find("://") + 3);
  // Each placeholder is replaced everywhere in turn; {{ORIGIN}} goes first, and its value holds no
  // {{HOST}}, so the second pass is not disturbed.
  for (const auto& [placeholder, value] :
       {std::pair<std::string, std::string>{"{{ORIGIN}}", origin}, {"{{HOST}}", host}})
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
      text.replace(at, placeholder.size(), value);
  return text;
}

// A fixture's bytes as the server would send them.
inline Bytes eraBody(const std::string& name) {
  // The text is copied into Bytes unchanged, so documentText later sees the fixture's own
  // encoding, GBK or UTF-8, as a server would send it.
  const std::string text = withServer(fixture("todays/" + name));
  return Bytes(text.begin(), text.end());
}

// One document of an era: its fixture file, the path the page names it by, and the charset
// documentText must detect in it.
struct EraDocument {
  std::string fixture;  // under tests/fixtures/todays/
  std::string target;   // where the page names it, after the origin
  Charset charset;
};

// One era: its three documents, the item id, and the pictures each document must yield, in order
// and without repeats.
struct Era {
  EraDocument page, description, sheet;
  // Tests read it with the page's address set to a file URL, so it must come from the page text
  // alone.
  Text itemId;  // the page's own, read from the page alone
  // A described picture may also be one of the item's, as the 2014 era's T2main2 is; the lists are
  // still compared separately.
  std::vector<PictureCandidate> item, described, sheetPictures;  // addresses after the origin
};

// Six eras, oldest first: three GBK pages, then two UTF-8 pages whose style sheets are still GBK,
// then the GBK 1688 offer page.
inline std::vector<Era> eras() {
  // A path segment shared by the addresses of several later eras, joined in to keep them short.
  const std::string s = "2206570330851";
  // Each entry follows Era's member order: page, description, sheet, item id, then the item,
  // described and sheet pictures.
  return {
      {{"taobao2014.html", "/item.htm?id=37000000001", Charset::Gbk},
       {"taobao2014_desc.js", "/desc/2014/37000000001.js", Charset::Gbk},
       {"taobao2014.css", "/css/2014/item.css", Charset::Gbk},
       "37000000001",
       {{"/bao/uploaded/i1/12345/T1main1_!!0-item_pic.jpg", ".jpg"},
        {"/imgextra/i2/12345/T2main2_!!12345.jpg", ".jpg"},
        {"/imgextra/i3/12345/T2main3_!!12345.jpg", ".jpg"},
        {"/imgextra/i4/12345/T2black_!!12345.jpg", ".jpg"},
        {"/imgextra/i4/12345/T2white_!!12345.jpg", ".jpg"}},
       {{"/imgextra/i1/12345/T2desc1_!!12345.jpg", ".jpg"},
        {"/imgextra/i2/12345/T2desc2_!!12345.jpg", ".jpg"},
        {"/imgextra/i2/12345/T2main2_!!12345.jpg", ".jpg"},
        {"/imgextra/i3/12345/T2size_!!12345.gif", ".gif"}},
       {{"/tps/i2/T1bg.png", ".png"},
        {"/tps/i2/T1prop.gif", ".gif"},
        {"/css/img/buy.png", ".png"}}},
      {{"taobao2015.html", "/item.htm?id=520000000001", Charset::Gbk},
       {"taobao2015_desc.js", "/desc/2015/520000000001.js", Charset::Gbk},
       {"taobao2015.css", "/css/2015/??tb-item.css,tb-prop.css", Charset::Gbk},
       "520000000001",
       {{"/bao/uploaded/i1/" + s + "/TB1main1_!!0-item_pic.jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/TB2main2_!!" + s + ".png", ".png"},
        {"/imgextra/i3/" + s + "/TB2main3_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i4/" + s + "/TB2video_!!0-0-tbvideo.jpg", ".jpg"},
        {"/imgextra/i4/" + s + "/TB2black_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i1/" + s + "/TB2white_!!" + s + ".jpg", ".jpg"}},
       {{"/imgextra/i1/" + s + "/TB2desc1_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/TB2desc2_!!" + s + ".png", ".png"},
        {"/imgextra/i3/" + s + "/TB2main3_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i4/" + s + "/TB2banner_!!" + s + ".gif", ".gif"}},
       {{"/tps/i1/TB1thumb-bg.png", ".png"},
        {"/css/2015/img/prop-bg.png", ".png"},
        {"/css/2015/img/basket.png", ".png"},
        {"/css/2015/img/basket@2x.png", ".png"}}},
      {{"tmall2017.html", "/item.htm?id=550000000001", Charset::Gbk},
       {"tmall2017_desc.js", "/desc/2017/550000000001.js", Charset::Gbk},
       {"tmall2017.css", "/css/2017/tm-detail.css", Charset::Gbk},
       "550000000001",
       {{"/bao/uploaded/i3/" + s + "/TB1main1_!!0-item_pic.jpg", ".jpg"},
        {"/imgextra/i1/" + s + "/TB2main2_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/TB2video_!!0-0-tbvideo.jpg", ".jpg"},
        {"/imgextra/i3/" + s + "/TB2red_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i4/" + s + "/TB2blue_!!" + s + ".gif", ".gif"}},
       {{"/imgextra/i1/" + s + "/TB2desc1_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/TB2desc2_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i3/" + s + "/TB2red_!!" + s + ".jpg", ".jpg"}},
       {{"/tps/i2/TB1bg.png", ".png"}, {"/img/tm-icons.png", ".png"}}},
      {{"taobao2023.html", "/item.htm?id=680000000001", Charset::Utf8},
       {"taobao2023_desc.js", "/desc/icoss!0680000000001!12316997544?var=desc", Charset::Utf8},
       {"taobao2023.css", "/css/2023/item.css", Charset::Gbk},
       "680000000001",
       {{"/imgextra/i4/" + s + "/O1CN01main1_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/O1CN01main2_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i3/" + s + "/O1CN01main3_!!" + s + ".png", ".png"},
        {"/imgextra/i1/" + s + "/O1CN01gray_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/O1CN01navy_!!" + s + ".jpg", ".jpg"}},
       {{"/imgextra/i1/" + s + "/O1CN01desc1_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/O1CN01desc2_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i4/" + s + "/O1CN01main1_!!" + s + ".jpg", ".jpg"}},
       {{"/tfs/TB1sprite-120-60.png", ".png"}, {"/css/2023/img/gray.webp", ".webp"}}},
      {{"current.html", "/item.htm?id=750000000001", Charset::Utf8},
       {"current_desc.json", "/desc/current/750000000001.json", Charset::Utf8},
       {"current.css", "/css/current/index.css", Charset::Gbk},
       "750000000001",
       {{"/imgextra/i1/" + s + "/O1CN01cur1_!!" + s + ".jpg", ".jpg"},
        {"/i2/" + s + "/O1CN01cur2_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i3/" + s + "/O1CN01black_!!" + s + ".png", ".png"}},
       {{"/imgextra/i1/" + s + "/O1CN01cd1_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i2/" + s + "/O1CN01cd2_!!" + s + ".jpg", ".jpg"},
        {"/imgextra/i3/" + s + "/O1CN01black_!!" + s + ".png", ".png"}},
       {{"/tfs/TB1icons-32-32.png", ".png"},
        {"/tfs/TB1logo.png", ".png"},
        {"/tfs/TB1logo@2x.png", ".png"}}},
      {{"1688.html", "/offer/612345678901.html", Charset::Gbk},
       {"1688_desc.js", "/tfscom/TB1desc1688", Charset::Gbk},
       {"1688.css", "/css/1688/detail.css", Charset::Gbk},
       "612345678901",
       {{"/img/ibank/2019/123/456/10000000001_1.jpg", ".jpg"},
        {"/img/ibank/2019/123/457/10000000002_1.jpg", ".jpg"},
        {"/img/ibank/2019/123/458/10000000003_1.jpg", ".jpg"},
        {"/img/ibank/2019/123/459/10000000004_1.jpg", ".jpg"}},
       {{"/img/ibank/2019/123/460/10000000005_1.jpg", ".jpg"},
        {"/img/ibank/2019/123/461/10000000006_1.jpg", ".jpg"},
        {"/img/ibank/2019/123/462/10000000007_1.jpg", ".jpg"},
        {"/img/ibank/2019/123/456/10000000001_1.jpg", ".jpg"}},
       {{"/cms/upload/2016/d-title.png", ".png"}, {"/img/1688/buy.gif", ".gif"}}},
  };
}

}  // namespace taotu::test
