// The item's own pictures on its page, in the order a buyer sees them: the main pictures of
// the gallery first, then the attribute pictures and the video cover, then the seller's
// other pictures on the page; never the site's chrome, the shop's decoration, the
// description drawn in the page, or another item's pictures.
#pragma once

#include "engine/todays/saved_copies.h"

#include <string_view>
#include <vector>

#include "engine/todays/links.h"
#include "services/text.h"

namespace taotu {

// The item page's own pictures, each picture (pictureIdentity) once at the full size of the
// first address it is named by, its other addresses as alternates. In order: the gallery
// (its boxes, auctionImages, propertyPics' default, offerImgList, mainImage …) by first
// place there; then in page order the attribute choices (their boxes, a property path's
// pictures, skuProps' imageUrl …), a <video>'s poster and the pictures of other script
// picture lists; then the video covers of script data (coverUrl, imgVedioPic …); then the
// seller's uploads anywhere else. Not spacers, the site's chrome or sized
// assets, script logos and backgrounds, anything in a shop module, a <style> element or the
// drawn description, a background drawn outside the gallery and choices, nor the pictures
// of links and script records that name another item.
// On a saved page, a picture named only by its copy in the page's own folder (copies) is that
// copy, by the copy's own address; a picture with a web address anywhere is never its copy.
std::vector<PictureCandidate> itemPictures(const Text& page, const Text& pageAddress,
                                           const SavedCopies& copies = {});

// The descriptions the page holds already drawn (a page saved from the browser), in order:
// the markup inside each description box, less the shop's modules within it.
TextList drawnDescriptions(std::string_view page);

}  // namespace taotu
