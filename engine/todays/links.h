// The picture rules of today's item pages: an address's full-size form and kind, the site's
// own chrome, and the ordered pictures a style sheet gives its stage.
#pragma once

#include <vector>

#include "services/text.h"

namespace taotu {

// One picture a stage stores: the address it fetches and logs, and the kind its name takes.
struct PictureCandidate {
  Text address;  // full size, absolute http or https
  Text kind;     // ".jpg", ".jpeg", ".png", ".gif" or ".webp", from the address itself
  // Further addresses of the same picture (pictureIdentity), in the order named: tried only
  // when the address fails.
  TextList alternates{};
  bool operator==(const PictureCandidate& other) const {
    return address == other.address && kind == other.kind;
  }
};

// The address without its thumbnail suffix: in the last path element everything after the
// first picture extension that a "_" or "." and more follow ("….png_50x50.jpg" gives
// "….png", "….jpg_.webp" gives "….jpg", "….jpg.220x220.jpg" gives "….jpg"), and 1688's size
// segment before it ("NAME.220x220.jpg", "NAME.search.jpg" give "NAME.jpg"); without a query
// that only resizes (x-oss-process) and without a fragment. By name and path only.
Text fullSizeAddress(const Text& address);
// The address's own picture extension, lower-case: the first one in its last path element,
// standing at the element's end or before a thumbnail suffix. Empty when it names no picture.
Text pictureKind(const Text& address);

// A known spacer or lazy-loading placeholder (s.gif, spaceball.gif, lazyload.png …).
bool isSpacer(const Text& address);
// The site's own icons and logos: a path under "/tps/" or "/tfs/".
bool isSiteChrome(const Text& address);
// The marketplaces' own icons, badges and backgrounds name their size at the end:
// "TB1….png" as "…-58-60.png", "O1CN…_!!6000000001234-2-tps-70-70.png"; an upload never does.
bool isSizedName(const Text& address);
// A seller's upload: a path under "/imgextra/", "/bao/uploaded/" or "/img/ibank/".
bool isSellerPicture(const Text& address);

// The style sheets the page names with <link href> (a stylesheet link, or any link to a
// ".css" address), in order, each once.
TextList styleSheetAddresses(const Text& page, const Text& pageAddress);
// Every picture a style sheet names in url() or image-set(), relative ones resolved against
// the sheet, in order, each full-size address once.
std::vector<PictureCandidate> sheetPictures(const Text& sheet, const Text& sheetAddress);

}  // namespace taotu
