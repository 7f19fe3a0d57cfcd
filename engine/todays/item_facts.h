// What an item page says of the item beside its pictures: its title, shop, the price as shown,
// and its attribute choices with the picture of each, read from the page's markup and script
// data as the marketplaces write them.
#pragma once

#include <vector>

#include "engine/todays/saved_copies.h"
#include "services/text.h"

namespace taotu {

// One attribute choice: "颜色分类" "红色", with its picture's full-size address (empty when it
// shows none).
struct ChoiceFact {
  Text property{};
  Text value{};
  Text picture{};
  bool operator==(const ChoiceFact&) const = default;
};

struct ItemFacts {
  Text address{};  // the item's address
  Text key{};      // the item key its folder is named by
  Text title{};
  Text shop{};
  Text price{};                       // as the page shows it ("¥399.00", "128.00-168.00")
  std::vector<ChoiceFact> choices{};  // in page order, each (property, value) once
  bool operator==(const ItemFacts&) const = default;
};

// The facts the page gives; each is empty when the page does not say. A choice whose picture a
// saved page keeps only as its copy (copies) has that copy's address.
ItemFacts itemFacts(const Text& page, const Text& pageAddress, const SavedCopies& copies = {});

}  // namespace taotu
