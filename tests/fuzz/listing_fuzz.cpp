// A listing page's items and next page over any page (the input cut at its first zero byte),
// as fetched from a shop's address and as a saved file: nothing crashes, every item has a key
// of its own ("taobao N" or "1688 N") that its address gives back, each key once, and the
// next page and the list part are empty or absolute http or https addresses with a host.
#include <set>

#include "engine/shop/item_key.h"
#include "engine/shop/listing_items.h"
#include "engine/shop/next_page.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using taotu::Text;
using taotu::fuzz::check;

bool fetchable(const Text& address) {
  if (address.empty()) return true;
  if (taotu::hostOfAddress(address).empty()) return false;
  for (char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

bool keyForm(const Text& key) {
  const size_t space = key.find(' ');
  if (space == Text::npos || (key.substr(0, space) != "taobao" && key.substr(0, space) != "1688"))
    return false;
  const Text id = key.substr(space + 1);
  return !id.empty() && id.find_first_not_of("0123456789") == Text::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text page = taotu::fuzz::pieces(data, size, 1)[0];
  for (const Text address : {Text("https://shop1.taobao.com/search.htm?pageNo=1"),
                             Text("/home/seller/shop.html")}) {
    std::set<Text> keys;
    for (const taotu::ListedItem& item : taotu::listedItems(page, address)) {
      check(keyForm(item.key), "an item's key is a marketplace and digits");
      check(taotu::itemKeyOfAddress(item.address) == item.key, "an item's address gives its key");
      check(keys.insert(item.key).second, "each item once");
    }
    check(fetchable(taotu::nextListingPage(page, address)), "the next page can be asked for");
    check(fetchable(taotu::asyncListAddress(page, address)), "the list part can be asked for");
    for (const taotu::ListedItem& item :
         taotu::listedItems(taotu::unescapedList(page), address))
      check(keyForm(item.key), "an unescaped list's key is a marketplace and digits");
  }
  return 0;
}
