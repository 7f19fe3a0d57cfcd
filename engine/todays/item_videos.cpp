/*
 * Lists the video addresses the page holds, in page order. It skips those inside the description,
 * the decoration or a shop module, and those OtherItems places with another item. Each video
 * appears once, judged by the identity of its address without query.
 */
#include "engine/todays/item_videos.h"

#include <algorithm>
#include <unordered_set>

#include "engine/ascii.h"
#include "engine/todays/address_forms.h"
#include "engine/todays/item_id.h"
#include "engine/todays/other_items.h"
#include "engine/todays/page_regions.h"
#include "engine/todays/picture_identity.h"

namespace taotu {
namespace {

using namespace ascii;

std::string_view withoutQuery(std::string_view address) {
  // Cuts at whichever of '?' or '#' comes first; with neither, min gives npos and the whole
  // address stays.
  return address.substr(0, std::min(address.find('?'), address.find('#')));
}

}  // namespace

bool isVideoAddress(std::string_view address) {
  const std::string_view path = withoutQuery(address);
  // The path must be longer than ".mp4" itself; "a/B.MP4?x=1" has path "a/B.MP4" and counts.
  return path.size() > 4 && findNoCase(path, ".mp4", path.size() - 4) == path.size() - 4;
}

TextList itemVideos(const Text& page, const Text& pageAddress) {
  const std::vector<PageRegion> regions = pageRegions(page);
  RegionCursor cursor(regions);
  OtherItems otherItems(page, pageItemId(page, pageAddress));
  TextList videos;
  std::unordered_set<Text> seen;
  for (const FoundAddress& found : findAddresses(page, pageAddress)) {
    if (!isVideoAddress(found.address)) continue;
    const PageRegion* region = cursor.at(found.offset);
    if (region &&
        (region->kind == RegionKind::Description || region->kind == RegionKind::Decoration ||
         region->kind == RegionKind::ShopModule))
      continue;
    if (otherItems.hold(found)) continue;
    // Signed or tracked forms of one video differ in their query alone.
    if (!seen.insert(pictureIdentity(withoutQuery(found.address))).second) continue;
    videos.push_back(found.address);
  }
  return videos;
}

}  // namespace taotu
