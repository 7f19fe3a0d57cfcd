// Tells another item's pictures from the page's own: a picture inside a link, or a script
// record, that names another item (a shop's recommendations, "看了又看").
#pragma once

#include <string_view>

#include "engine/todays/address_forms.h"
#include "services/text.h"

namespace taotu {

class OtherItems {
 public:
  // `ownId` is the page's own item number (pageItemId).
  OtherItems(std::string_view page, Text ownId) : page_(page), ownId_(std::move(ownId)) {}

  // Whether the address found in the page is another item's picture. The link or record read
  // last is remembered: the pictures of one come one after another.
  bool hold(const FoundAddress& found);
  // Whether a picture in markup stands in a link whose address leads away from the item: to
  // the shop, a category, a promotion, another item.
  bool linksAway(const FoundAddress& found) const;
  // Whether a picture in markup stands in a link to the item itself.
  bool linksHere(const FoundAddress& found) const;

 private:
  enum class Link { None, Here, Away };
  Link linkOf(const FoundAddress& found) const;
  bool namesAnotherItem(std::string_view text) const;

  std::string_view page_;
  Text ownId_;
  size_t lastBegin_ = std::string_view::npos;  // the link or record read last
  size_t lastEnd_ = std::string_view::npos;
  bool lastNames_ = false;
};

}  // namespace taotu
