// Today's item descriptions: the addresses an item page names its description by, the
// fetched document made HTML, its pictures, and "详情.html" composed from it to show from
// the item's folder with the downloaded pictures.
#pragma once

#include <functional>
#include <vector>

#include "engine/todays/links.h"
#include "engine/safe_page.h"
#include "engine/todays/saved_copies.h"
#include "services/text.h"

namespace taotu {

// The description documents the page names, in order, each once: g_config.dynamicScript(…),
// descUrl, httpsDescUrl, apiItemDesc, detailUrl and data-tfs-url, in any quoting and address
// form. Of a location.protocol ternary the https branch; a descUrl whose record also holds an
// httpsDescUrl gives way to it. Never an item page; at most the first eight.
TextList descriptionAddresses(const Text& page, const Text& pageAddress);

// The document as HTML: the string of "var desc='…'" or the "content" of a JSON object
// ("var offer_details={…}"), its escapes undone; any other document as it stands.
Text descriptionHtml(const Text& document);

// The description's pictures in order, each full-size address once: every picture but the
// known spacers and placeholders; of a lazy image the real address, not its placeholder (a
// spacer or the site's loading picture in the same tag). A picture named only by a saved
// page's copy (copies) is that copy, by its own address.
std::vector<PictureCandidate> descriptionPictures(const Text& html, const Text& documentAddress,
                                                  const SavedCopies& copies = {});

// For a picture's full-size address, the reference to its downloaded file as the composed
// page should write it ("A0.jpg", "../主图及属性图/3.jpg"); empty when it was not downloaded.
using LocalReference = std::function<Text(const Text& address)>;

// "详情.html": a complete page declaring its charset (gb18030, as Text is) whose every
// address, in whatever form it was written, is absolute or points at the local file. A lazy
// image's placeholder and an address written as an <img>'s text become that <img>'s src. The
// page is for showing, not for running: it holds nothing withoutScripts would take out.
Text composeDescriptionPage(const Text& html, const Text& documentAddress,
                            const LocalReference& localReference);

// One description document as fetched and made HTML, with where it came from.
struct DescriptionDocument {
  Text html;
  Text address;
  SavedCopies copies{};  // a saved page's, for the description it holds drawn
};
// The same for several documents of one item: their HTML one after the other in one page.
Text composeDescriptionPage(const std::vector<DescriptionDocument>& documents,
                            const LocalReference& localReference);

}  // namespace taotu
