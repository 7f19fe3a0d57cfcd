#include "engine/todays/item_pictures.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/ascii.h"
#include "engine/todays/address_forms.h"
#include "engine/todays/item_id.h"
#include "engine/todays/other_items.h"
#include "engine/todays/page_regions.h"
#include "engine/todays/picture_identity.h"
#include "engine/todays/script_keys.h"

namespace taotu {
namespace {

using namespace ascii;

// Where in the buyer's order a picture stands: the gallery in its own order (its list of
// thumbnails or its script data), then what only the display box shows, then the choices
// (with a video drawn among them and the script's other picture lists) in page order, then
// the video cover the script data names, then the seller's uploads anywhere else.
enum Rank { Gallery, Booth, Choice, Cover, Loose };

// How many keys up a script value is read: ";1627207:28341;" in "propertyPics", "imageUrl"
// in "value" in "skuProps".
constexpr size_t kKeyLevels = 4;

std::string lowered(std::string_view key) {
  std::string out(key);
  for (char& c : out) c = lower(c);
  return out;
}

bool holdsAny(const std::string& key, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&key](std::string_view part) { return key.find(part) != npos; });
}

// The marketplace's own pictures in script data: the shop's logo, icons, backgrounds.
bool isAssetKey(const std::string& key) {
  return key.starts_with("bg") || holdsAny(key, {"logo", "icon", "background", "avatar"});
}

bool isGalleryKey(const std::vector<std::string>& keys) {
  for (std::string_view name : {"auctionimages", "offerimglist", "mainimage", "mainimages",
                                "mainimagelist", "mainimgs", "mainpics", "mainpic"})
    if (keys[0] == name) return true;
  // Tmall's "propertyPics":{"default":[…]}, today's pages' "item":{"images":[…]}.
  return keys.size() > 1 && ((keys[0] == "default" && keys[1] == "propertypics") ||
                             (keys[0] == "images" && keys[1] == "item"));
}

// Where a script value stands by the keys it stands under: none for an asset; named when
// the keys are those of the item's own gallery or choices.
struct ScriptPlace {
  std::optional<Rank> rank;
  bool named = false;
};

ScriptPlace scriptPlace(std::string_view page, const FoundAddress& found, bool seller) {
  std::vector<std::string> keys;
  for (std::string_view key : keyPath(page, found.offset, kKeyLevels)) keys.push_back(lowered(key));
  const ScriptPlace loose{seller ? std::optional(Loose) : std::nullopt};
  if (keys.empty()) return loose;
  if (isAssetKey(keys[0]) || (keys.size() > 1 && isAssetKey(keys[1]))) return {};
  if (isGalleryKey(keys)) return {Gallery, true};
  for (const std::string& key : keys)
    if (key.find("sku") != npos || isPropertyPathKey(key)) return {Choice, true};
  for (const std::string& key : keys)
    if (holdsAny(key, {"video", "vedio", "cover", "poster"})) return {Cover};
  for (const std::string& key : keys)
    if (key.find("prop") != npos) return {Choice};
  if (found.context == AddressContext::ScriptPictureList) return {Choice};
  return loose;
}

bool isScript(AddressContext context) {
  return context == AddressContext::ScriptValue || context == AddressContext::ScriptPictureList;
}

// One picture of the item as the walk has met it so far.
struct Placed {
  PictureCandidate picture;
  Rank rank;
  size_t position;  // its first place among the addresses found, at its rank
  bool own;         // named in one of the item's own places
  bool copy;        // named so far only by a saved page's copy
};

}  // namespace

std::vector<PictureCandidate> itemPictures(const Text& page, const Text& pageAddress,
                                           const SavedCopies& copies) {
  const std::vector<PageRegion> regions = pageRegions(page);
  const std::vector<FoundAddress> addresses = findAddresses(page, pageAddress, copies);
  std::vector<Placed> placed;
  std::unordered_map<Text, size_t> byIdentity;
  std::optional<OtherItems> otherItems;  // read only once a picture asks
  RegionCursor cursor(regions);
  for (size_t i = 0; i < addresses.size(); ++i) {
    const FoundAddress& found = addresses[i];
    Text full = fullSizeAddress(found.address);
    Text kind = pictureKind(full);
    if (kind.empty() || isSpacer(full) || isSiteChrome(full) || isSizedName(full)) continue;
    const PageRegion* region = cursor.at(found.offset);
    std::optional<Rank> rank;
    bool own = true;
    if (region && region->kind == RegionKind::ShopModule && isScript(found.context)) {
      // The page's item data may stand in a module: its own keys say so.
      const ScriptPlace place = scriptPlace(page, found, false);
      if (!place.named) continue;
      rank = place.rank;
    } else if (region && region->kind != RegionKind::Gallery && region->kind != RegionKind::Booth &&
               region->kind != RegionKind::Choices && region->kind != RegionKind::Video) {
      continue;  // the description's, or the shop's
    } else if (found.context == AddressContext::Poster ||
               (region && region->kind == RegionKind::Video)) {
      rank = Choice;
    } else if (region) {
      rank = region->kind == RegionKind::Gallery ? Gallery
             : region->kind == RegionKind::Booth ? Booth
                                                 : Choice;
    } else if (isScript(found.context)) {
      rank = scriptPlace(page, found, isSellerPicture(full)).rank;
    } else if (found.context != AddressContext::CssUrl && isSellerPicture(full)) {
      rank = Loose;  // a background outside the gallery and choices is decoration
    }
    if (!rank) continue;
    if (!otherItems) otherItems.emplace(page, pageItemId(page, pageAddress));
    if (otherItems->hold(found)) continue;
    // A slider holds banners too: one that leads away is the shop's or a promotion.
    if (region && region->slider && !isScript(found.context) && otherItems->linksAway(found))
      continue;
    // Elsewhere on the page, a picture that links away is the shop's banner or promotion.
    if (*rank == Loose && !isScript(found.context)) {
      if (otherItems->linksAway(found)) continue;
      own = otherItems->linksHere(found);
    }

    // A copy is read by its own name, a thumbnail's perhaps: all that is left of the picture.
    const bool copy = copies.holds(found.address);
    const auto [at, added] = byIdentity.emplace(pictureIdentity(full), placed.size());
    if (added) {
      placed.push_back(
          {{copy ? found.address : std::move(full), std::move(kind)}, *rank, i, own, copy});
      continue;
    }
    Placed& known = placed[at->second];
    if (copy) continue;  // its web address, or its copy already, is what it is fetched by
    if (known.copy) {
      // A web address wins over the copy, and takes the place it has itself.
      known = {{std::move(full), std::move(kind)}, *rank, i, own, false};
      continue;
    }
    known.own = known.own || own;
    if (full != known.picture.address &&
        std::find(known.picture.alternates.begin(), known.picture.alternates.end(), full) ==
            known.picture.alternates.end())
      known.picture.alternates.push_back(std::move(full));
    // Its best place: a main picture that is also the video's cover stays a main picture.
    if (*rank < known.rank) {
      known.rank = *rank;
      known.position = i;
    }
  }
  // A page that shows its gallery draws every picture of the item in its own boxes: a seller's
  // picture drawn only elsewhere, linking nowhere (a recommendation whose link is beside it,
  // a banner), is not the item's unless it leads to the item itself.
  if (std::any_of(placed.begin(), placed.end(),
                  [](const Placed& p) { return p.rank == Gallery || p.rank == Booth; }))
    std::erase_if(placed, [](const Placed& p) { return !p.own; });
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
  });
  std::vector<PictureCandidate> pictures;
  pictures.reserve(placed.size());
  for (Placed& one : placed) pictures.push_back(std::move(one.picture));
  return pictures;
}

TextList drawnDescriptions(std::string_view page) {
  const std::vector<PageRegion> regions = pageRegions(page);
  TextList drawn;
  for (const PageRegion& region : regions) {
    if (region.kind != RegionKind::Description || region.contentEnd <= region.contentBegin)
      continue;
    // The shop's modules within it (related items, banners) are not the description.
    Text html;
    size_t at = region.contentBegin;
    for (const PageRegion& inner : regions) {
      if (inner.begin < at || inner.end > region.contentEnd ||
          (inner.kind != RegionKind::ShopModule && inner.kind != RegionKind::Decoration))
        continue;
      html.append(page.substr(at, inner.begin - at));
      at = inner.end;
    }
    html.append(page.substr(at, region.contentEnd - at));
    drawn.push_back(std::move(html));
  }
  return drawn;
}

}  // namespace taotu
