// Writes the benchmark inputs: a 20 MiB GBK page full of links and Chinese text for the
// harvest, pages of 2 and 16 MiB written the way today's item pages write their addresses,
// and a small item site (page, description, two style sheets, 400 pictures) for the whole
// job over loopback (and a second one for the latency case), with "@ORIGIN@" where the
// server's origin goes, and lists of the same pictures for curl and aria2c. Or, on its own,
// the site of a batch of items (batchSite).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Compiled as GBK: each of these characters is two bytes.
const std::string hanzi =
    "宝贝详情正品保证全国包邮新款时尚女装男装春夏秋冬季韩版修身显瘦百搭休闲纯棉透气舒适"
    "高档品质优选限时特价促销热卖推荐店铺收藏加购物车立即购买颜色分类尺码库存月销量评价"
    "累计好评描述相符服务态度物流速度掌柜旺旺联系客服发货运费险七天无理由退换货承诺天猫";

std::string chineseText(std::mt19937& random, size_t bytes) {
  std::uniform_int_distribution<size_t> pick(0, hanzi.size() / 2 - 1);
  std::string text;
  while (text.size() + 2 <= bytes) {
    if (text.size() % 97 == 0) text += "，";
    const size_t at = pick(random) * 2;
    text.append(hanzi, at, 2);
  }
  return text;
}

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Two links a block, Chinese text filling each block up to its share of the page.
void harvestPage(const fs::path& file, size_t pageBytes, int links) {
  std::mt19937 random(20240305);
  const int blocks = links / 2;
  std::string page = "<html><head><meta charset=\"gbk\"><title>搜索结果</title></head><body>\n";
  for (int i = 0; i < blocks; ++i) {
    std::string markup = "<li class=\"item\"><a href=\"http://item.taobao.com/item.htm?id=5" +
                         std::to_string(1000000 + i) +
                         "\" target=\"_blank\"><img src=\"http://"
                         "img.alicdn.com/bao/uploaded/i4/" +
                         std::to_string(2000000 + i * 7) + "/TB2x" + std::to_string(i) +
                         "_!!0-item_pic.jpg_60x60.jpg\" /></a><p>";
    const size_t share = (pageBytes - page.size()) / static_cast<size_t>(blocks - i);
    page += markup;
    page += chineseText(random, share > markup.size() + 11 ? share - markup.size() - 11 : 0);
    page += "</p></li>\n";
  }
  page += "</body></html>\n";
  write(file, page);
}

// Blocks of today's markup, eight addresses each in the forms item pages use since 2015
// (protocol-relative, lazy attributes, url() in a style, script lists, JSON- and
// \u-escaped, HTML-escaped JSON), Chinese text filling each block to about 4 KiB: two
// addresses a KiB, somewhat more than a real item page carries.
void todaysPage(const fs::path& file, size_t pageBytes) {
  std::mt19937 random(20150101);
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>新款时尚女装 宝贝详情</title>\n"
      "<link rel=\"stylesheet\" href=\"//g.alicdn.com/??kissy/k/1.4.2/css/base.css,tb/item.css\">"
      "\n</head><body>\n";
  for (int i = 0; page.size() < pageBytes; ++i) {
    const std::string n = std::to_string(i), seller = std::to_string(2206570330851 + i % 7);
    const std::string pic = "O1CN01" + std::to_string(100000 + i) + "_!!" + seller;
    const size_t start = page.size();
    page += "<li><a href=\"#\"><img data-src=\"//gd2.alicdn.com/imgextra/i2/" + seller + "/" + pic +
            ".jpg_50x50.jpg\" src=\"//assets.alicdn.com/s.gif\"></a></li>\n"
            "<li data-value=\"1627207:" +
            n +
            "\"><a style=\"background:url(//img.alicdn.com/imgextra/"
            "i4/" +
            seller + "/" + pic + ".png_40x40q90.jpg) center no-repeat;\"><span>";
    page += chineseText(random, 400);
    page += "</span></a></li>\n<video poster=\"//img.alicdn.com/imgextra/i1/" + seller + "/" + pic +
            "!!0-0-tbvideo.jpg_600x600.jpg\"></video>\n<script>g_config.idata={auctionImages:[\""
            "//gd1.alicdn.com/bao/uploaded/i1/" +
            seller + "/" + pic +
            ".jpg\",\"\\/\\/img.alicdn.com"
            "\\/imgextra\\/i3\\/" +
            seller + "\\/" + pic +
            ".jpg_q50.jpg_.webp\"],\"image\":\""
            "\\u002F\\u002Fimg.alicdn.com\\u002Fimgextra\\u002F" +
            pic +
            ".jpg\"};</script>\n"
            "<div data-spm=\"{&quot;images&quot;:[&quot;//img.alicdn.com/imgextra/" +
            pic + ".jpg_110x10000Q75.jpg_.webp&quot;]}\"><p>";
    const size_t used = page.size() - start;
    page += chineseText(random, used + 64 < 4096 ? 4096 - used : 64);
    page += "</p><img src=\"https://cbu01.alicdn.com/img/ibank/" + pic + ".220x220.jpg\"></div>\n";
  }
  page += "</body></html>\n";
  write(file, page);
}

std::string picture(std::mt19937& random, size_t bytes) {
  std::string data(bytes, '\0');
  for (char& byte : data) byte = static_cast<char>(random() & 0xFF);
  return data;
}

// What an item site holds: main pictures, description pictures, and style sheets naming
// pictures of their own, each picture `pictureBytes` long.
struct SiteShape {
  int mains;
  int descriptions;
  std::vector<int> sheetPictures;
  size_t pictureBytes;
};

// Writes the site under root and, beside it, `listName`: the same pictures as a curl config
// (url and output lines) and `listName` with ".aria2" appended as an aria2c input file.
void itemSite(const fs::path& root, const SiteShape& shape, const std::string& listName) {
  std::mt19937 random(7);
  std::string page = "<html><head><meta charset=\"gbk\"><title>新款时尚女装 宝贝详情</title>\n";
  const std::string sheetNames = "abcdefgh";
  for (size_t s = 0; s < shape.sheetPictures.size(); ++s)
    page += "<link rel=\"stylesheet\" href=\"@ORIGIN@/css/" + sheetNames.substr(s, 1) + ".css\">\n";
  page += "</head><body>\n<ul id=\"J_UlThumb\">\n";
  std::string curlList;
  std::string aria2List;
  auto fetch = [&](const std::string& path, const std::string& name) {
    curlList += "url = \"@ORIGIN@" + path + "\"\noutput = \"" + name + "\"\n";
    aria2List += "@ORIGIN@" + path + "\n  out=" + name + "\n";
    write(root / path.substr(1), picture(random, shape.pictureBytes));
  };
  for (int i = 1; i <= shape.mains; ++i) {
    page += "<li><a href=\"#\"><img src=\"@ORIGIN@/main/" + std::to_string(i) +
            ".jpg_60x60.jpg\" /></a><span>" + chineseText(random, 60) + "</span></li>\n";
    fetch("/main/" + std::to_string(i) + ".jpg", "main_" + std::to_string(i) + ".jpg");
  }
  page += "</ul>\n<script>var g_config = {\"descUrl\":\"@ORIGIN@/desc.js?id=1\"};</script>\n";
  page += "<p>" + chineseText(random, 4000) + "</p>\n</body></html>\n";
  write(root / "item.htm", page);

  std::string description = "var desc='<p>" + chineseText(random, 400) + "</p>";
  for (int i = 1; i <= shape.descriptions; ++i) {
    description += "<p><img src=\"@ORIGIN@/desc/" + std::to_string(i) + ".jpg\" /></p>";
    fetch("/desc/" + std::to_string(i) + ".jpg", "desc_" + std::to_string(i) + ".jpg");
  }
  description += "';";
  write(root / "desc.js", description);

  // Each sheet numbers its pictures from 1 again; a kind of its own keeps the names apart.
  const std::vector<std::string> kinds = {".jpg", ".png", ".gif"};
  for (size_t s = 0; s < shape.sheetPictures.size(); ++s) {
    const std::string sheet = sheetNames.substr(s, 1);
    const std::string& kind = kinds[s % kinds.size()];
    std::string css = "body{font-family:\"宋体\"}\n";
    for (int i = 1; i <= shape.sheetPictures[s]; ++i) {
      const std::string name = sheet + std::to_string(i) + kind;
      css += "." + sheet + std::to_string(i) + "{background:url(@ORIGIN@/css/" + name + ")}\n";
      fetch("/css/" + name, "css_" + name);
    }
    write(root / "css" / (sheet + ".css"), css);
  }
  write(root.parent_path() / listName, curlList);
  write(root.parent_path() / (listName + ".aria2"), aria2List);
}

// A batch of `items` item pages at /bN/item.htm?id=N, each with `mains` main pictures and a
// description (/bN/desc.js) with `descriptions` more, every picture `pictureBytes` long and
// where today's pages keep them (/imgextra/), so that both rules take them all. Beside the
// site: items.txt, one item address a line (taotu-cli -i), and list.txt, the same pages,
// descriptions and pictures as a curl config. Each item's pictures are hard links to the same
// few files: a batch of 500 items costs the disk little.
void batchSite(const fs::path& out, int items, int mains, int descriptions, size_t pictureBytes) {
  std::mt19937 random(11);
  const fs::path root = out / "site";
  std::vector<fs::path> pictures;
  for (int i = 0; i < mains + descriptions; ++i) {
    pictures.push_back(out / "pictures" / (std::to_string(i) + ".jpg"));
    write(pictures.back(), picture(random, pictureBytes));
  }
  const std::string filler = chineseText(random, 40000);
  std::string itemList;
  std::string curlList;
  auto fetch = [&](const std::string& path, const std::string& name) {
    curlList += "url = \"@ORIGIN@" + path + "\"\noutput = \"" + name + "\"\n";
  };
  for (int n = 1; n <= items; ++n) {
    const std::string item = "b" + std::to_string(n);
    const std::string id = std::to_string(n);
    std::string page = "<html><head><meta charset=\"gbk\"><title>新款时尚女装 宝贝详情 " + id +
                       "</title></head><body>\n<ul id=\"J_UlThumb\">\n";
    fetch("/" + item + "/item.htm?id=" + id, item + "_item.htm");
    fetch("/" + item + "/desc.js?id=" + id, item + "_desc.js");
    std::string description = "var desc='<p>" + filler.substr(0, 400) + "</p>";
    for (int i = 1; i <= mains + descriptions; ++i) {
      const bool main = i <= mains;
      const std::string k = std::to_string(main ? i : i - mains);
      const std::string path = "/imgextra/" + item + (main ? "/main/" : "/desc/") + k + ".jpg";
      if (main)
        page += "<li><a href=\"#\"><img src=\"@ORIGIN@" + path + "_60x60.jpg\" /></a></li>\n";
      else
        description += "<p><img src=\"@ORIGIN@" + path + "\" /></p>";
      fetch(path, item + (main ? "_main_" : "_desc_") + k + ".jpg");
      fs::create_directories((root / path.substr(1)).parent_path());
      fs::create_hard_link(pictures[i - 1], root / path.substr(1));
    }
    page += "</ul>\n<script>var g_config = {\"descUrl\":\"@ORIGIN@/" + item + "/desc.js?id=" + id +
            "\"};</script>\n<p>" + filler + "</p>\n</body></html>\n";
    write(root / item / "item.htm", page);
    write(root / item / "desc.js", description + "';");
    itemList += "@ORIGIN@/" + item + "/item.htm?id=" + id + "\n";
  }
  write(out / "items.txt", itemList);
  write(out / "list.txt", curlList);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "batch") {
    // 18 pictures of 60 KB an item: 10 main pictures and 8 in the description.
    batchSite(argv[1], std::atoi(argv[3]), 10, 8, 60 * 1024);
    return 0;
  }
  if (argc != 2) {
    std::cerr << "usage: make_pages OUTDIR\n       make_pages OUTDIR batch ITEMS\n";
    return 2;
  }
  const fs::path out = argv[1];
  harvestPage(out / "harvest.html", 20u << 20, 28000);
  todaysPage(out / "todays2.html", 2u << 20);
  todaysPage(out / "todays16.html", 16u << 20);
  itemSite(out / "site", {200, 100, {50, 50}, 100 * 1024}, "curl-list.txt");
  // The latency case: 150 main pictures, a description with 100 and a sheet with 50.
  itemSite(out / "latency", {150, 100, {50}, 80 * 1024}, "latency-list.txt");
  return 0;
}
