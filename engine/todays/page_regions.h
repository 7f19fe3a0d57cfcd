// The parts of an item page that say whose a picture is, found by the ids and classes the
// marketplaces give them: the gallery, the attribute choices, the description drawn in a
// saved page, and the shop's own decoration (its modules and style rules).
#pragma once

#include <string_view>
#include <vector>

namespace taotu {

enum class RegionKind {
  // The main pictures: J_UlThumb, a "…gallery…" box; on a page with neither, a slider
  // ("…swiper…", "…slider…", "…carousel…"), as a mobile page draws its gallery.
  Gallery,
  // The display box (J_ImgBooth, tb-booth, a "…booth…" box): it shows whichever main picture
  // the buyer last pointed at, so it says nothing of their order.
  Booth,
  Choices,      // the attribute swatches: J_TSaleProp, J_isku, a "…sku…" box, tb-prop
  Video,        // a "…video…" box: its picture is the video's cover, also in the gallery
  Description,  // the description as the browser drew it: J_DivItemDesc, #description, …desc…
  // A shop's own module (tshop-um-…), a <style> element, or a looping slider's copy of a
  // slide (swiper-slide-duplicate, slick-cloned): nothing of the item's, or its pictures again.
  Decoration,
  // A J_TModule (data-widgetid) box, or one named for the shop or a logo, that holds none of
  // the item's own parts.
  ShopModule,
};

struct PageRegion {
  RegionKind kind;
  size_t begin = 0;         // its start tag's "<"
  size_t end = 0;           // after its end tag (or the start tag of a void element)
  size_t contentBegin = 0;  // after its start tag …
  size_t contentEnd = 0;    // … up to its end tag
  // A gallery by a slider's looser cue: a slider within the description or a shop's module is
  // theirs, and one of its pictures that links away is not the item's.
  bool slider = false;
};

// The regions of the page in order of their start; one inside another of its kind is left
// out, being within it.
std::vector<PageRegion> pageRegions(std::string_view page);

// What a picture stands in, asked at offsets that never go back: of the description or the
// decoration, when it is in either; else the innermost gallery, display, choices or video box, but
// a shop module around a video; else a shop module; null for none. Only the regions open at the
// offset are looked at.
class RegionCursor {
 public:
  explicit RegionCursor(const std::vector<PageRegion>& regions) : regions_(regions) {}
  const PageRegion* at(size_t offset);

 private:
  const std::vector<PageRegion>& regions_;
  size_t next_ = 0;                        // the first region not yet open
  std::vector<const PageRegion*> open_{};  // in order of their start
};

}  // namespace taotu
