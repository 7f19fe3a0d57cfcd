#include "engine/todays/page_regions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "engine/ascii.h"
#include "engine/markup.h"

namespace taotu {
namespace {

using namespace ascii;

constexpr size_t kKinds = 7;
// Boxes that hold the item's own parts are passed over; a hostile page's nest of them is
// passed over whole after this many, each of which is read to its end.
constexpr size_t kMostOverruled = 32;
// No real page has more boxes of one kind; a hostile page's further ones are not regions.
constexpr size_t kMostRegions = 4096;

bool isNameByte(char c) {
  return isAlnum(c) || c == '-' || c == '_' || c == ':';
}

// A word of an id or class, lower-case, for the cues below.
std::optional<RegionKind> kindOfWord(std::string_view word) {
  std::string w(word);
  for (char& c : w) c = lower(c);
  if (w.starts_with("tshop-um") || w == "swiper-slide-duplicate" || w == "slick-cloned")
    return RegionKind::Decoration;
  for (std::string_view cue : {"j_divitemdesc", "description", "desc-lazyload-container", "ke-post",
                               "descv8-container", "desc-root"})
    if (w == cue) return RegionKind::Description;
  if (w.find("video") != npos) return RegionKind::Video;  // within the gallery too
  if (w.find("booth") != npos) return RegionKind::Booth;
  if (w.find("gallery") != npos || w == "j_ulthumb" || w == "tb-thumb" || w == "dt-tab")
    return RegionKind::Gallery;
  if (w.find("sku") != npos || w.find("saleprop") != npos || w.find("sale-prop") != npos ||
      w == "j_prop" || w == "tb-prop")
    return RegionKind::Choices;
  // Looser cues, which a box holding the gallery or the choices overrules (pageRegions).
  if (w.find("desc") != npos || w.find("detail-content") != npos ||
      w.find("detailcontent") != npos || w.find("content-detail") != npos)
    return RegionKind::Description;
  if (w == "j_tmodule" || w.find("shop") != npos || w.find("logo") != npos)
    return RegionKind::ShopModule;
  return std::nullopt;
}

// A slider's word: the gallery of a page that has no other (pageRegions).
bool isSliderWord(std::string_view word) {
  std::string w(word);
  for (char& c : w) c = lower(c);
  return w.find("swiper") != npos || w.find("slider") != npos || w.find("carousel") != npos;
}

// Which kind a tag whose words give several takes: the shop's decoration, then the item's
// gallery or choices (the first named), then the description, then a module.
int precedence(RegionKind kind) {
  switch (kind) {
    case RegionKind::Decoration:
      return 0;
    case RegionKind::Gallery:
    case RegionKind::Booth:
    case RegionKind::Choices:
    case RegionKind::Video:
      return 1;
    case RegionKind::Description:
      return 2;
    case RegionKind::ShopModule:
      break;
  }
  return 3;
}

// The tag's kind by its id and classes; `slider` tells a gallery known only by a slider's word.
std::optional<RegionKind> kindOf(const MarkupTag& tag, bool& slider) {
  slider = false;
  if (nameIs(tag.name, "style")) return RegionKind::Decoration;
  std::optional<RegionKind> kind;
  bool sliderWord = false;
  const auto consider = [&](std::string_view word) {
    const std::optional<RegionKind> found = kindOfWord(word);
    if (found && (!kind || precedence(*found) < precedence(*kind))) kind = found;
    sliderWord = sliderWord || isSliderWord(word);
  };
  consider(attributeOf(tag, "id"));
  const std::string_view classes = attributeOf(tag, "class");
  for (size_t at = skipHtmlSpace(classes, 0); at < classes.size();
       at = skipHtmlSpace(classes, at)) {
    size_t end = at;
    while (end < classes.size() && !isHtmlSpace(classes[end])) ++end;
    consider(classes.substr(at, end - at));
    at = end;
  }
  if (!kind) {
    for (const MarkupAttribute& attribute : tag.attributes)
      if (nameIs(attribute.name, "data-widgetid")) return RegionKind::ShopModule;
  }
  if (!kind && sliderWord) {
    slider = true;
    return RegionKind::Gallery;
  }
  return kind;
}

bool isVoid(std::string_view name) {
  for (std::string_view v : {"img", "input", "br", "hr", "meta", "link", "source", "area"})
    if (nameIs(name, v)) return true;
  return false;
}

// The "<" of `name`'s end tag that closes the element whose content starts at `from`, counting
// the same elements opened inside it; the page's end when none does.
size_t closingTag(std::string_view page, std::string_view name, size_t from) {
  int depth = 1;
  for (size_t at = from; at < page.size();) {
    const void* hit = std::memchr(page.data() + at, '<', page.size() - at);
    if (hit == nullptr) break;
    const size_t lt = static_cast<size_t>(static_cast<const char*>(hit) - page.data());
    const bool closing = lt + 1 < page.size() && page[lt + 1] == '/';
    const size_t nameAt = lt + (closing ? 2 : 1);
    const size_t after = nameAt + name.size();
    if (after <= page.size() && nameIs(page.substr(nameAt, name.size()), name) &&
        (after == page.size() || !isNameByte(page[after]))) {
      if (!closing) {
        ++depth;
      } else if (--depth == 0) {
        return lt;
      }
    }
    at = lt + 1;
  }
  return page.size();
}

}  // namespace

std::vector<PageRegion> pageRegions(std::string_view page) {
  // Every tag with a cue, its region's extent still to be found.
  std::vector<PageRegion> tags;
  std::vector<std::string_view> names;
  bool sliders = false;    // whether a slider's word alone marks a gallery
  bool galleries = false;  // whether the page's own cues mark one
  findTag(page, [&](const MarkupTag& tag) {
    bool slider = false;
    const std::optional<RegionKind> kind = kindOf(tag, slider);
    if (!kind) return false;
    sliders = sliders || slider;
    galleries =
        galleries || (!slider && (kind == RegionKind::Gallery || kind == RegionKind::Booth));
    const size_t begin = static_cast<size_t>(tag.name.data() - page.data()) - 1;
    // The start tag ends after its last attribute's value.
    size_t tagEnd = static_cast<size_t>(tag.name.data() + tag.name.size() - page.data());
    if (!tag.attributes.empty()) {
      const MarkupAttribute& last = tag.attributes.back();
      const std::string_view written = last.value.empty() ? last.name : last.value;
      tagEnd = static_cast<size_t>(written.data() + written.size() - page.data());
    }
    tagEnd = std::min(std::min(page.find('>', tagEnd), page.size()) + 1, page.size());
    tags.push_back({*kind, begin, tagEnd, tagEnd, tagEnd, slider});
    names.push_back(tag.name);
    return false;
  });
  // A page that marks its gallery has it there: its sliders are banners or recommendations.
  if (sliders && galleries) {
    size_t kept = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
      if (tags[i].slider) continue;
      tags[kept] = tags[i];
      names[kept++] = names[i];
    }
    tags.resize(kept);
    names.resize(kept);
  }

  std::vector<PageRegion> regions;
  // The item's own parts first, then the boxes a part overrules: a description never holds
  // the gallery or the choices, and a module that holds any of the three is the marketplace's
  // frame around them, not the shop's decoration. A box of a kind found inside one kept is
  // within it already.
  for (const std::initializer_list<RegionKind> pass :
       {std::initializer_list<RegionKind>{RegionKind::Gallery, RegionKind::Booth,
                                          RegionKind::Choices, RegionKind::Video},
        {RegionKind::Description},
        {RegionKind::Decoration, RegionKind::ShopModule}}) {
    std::array<size_t, kKinds> coveredUntil{};
    std::array<size_t, kKinds> overruled{};
    std::array<size_t, kKinds> kept{};
    const size_t before = regions.size();
    for (size_t i = 0; i < tags.size(); ++i) {
      PageRegion region = tags[i];
      const size_t kind = static_cast<size_t>(region.kind);
      if (std::find(pass.begin(), pass.end(), region.kind) == pass.end() ||
          region.begin < coveredUntil[kind] || overruled[kind] > kMostOverruled ||
          kept[kind] == kMostRegions)
        continue;
      if (!isVoid(names[i])) {
        region.contentEnd = closingTag(page, names[i], region.contentBegin);
        region.end =
            std::min(std::min(page.find('>', region.contentEnd), page.size()) + 1, page.size());
      }
      const bool overrules =
          (region.kind == RegionKind::Description || region.kind == RegionKind::ShopModule) &&
          std::any_of(regions.begin(), regions.begin() + before, [&](const PageRegion& part) {
            return part.kind != RegionKind::Video && !part.slider && part.begin >= region.begin &&
                   part.begin < region.end;
          });
      if (overrules) {
        ++overruled[kind];
        continue;
      }
      coveredUntil[kind] = region.end;
      ++kept[kind];
      regions.push_back(region);
    }
  }
  std::sort(regions.begin(), regions.end(),
            [](const PageRegion& a, const PageRegion& b) { return a.begin < b.begin; });
  // A slider within the description or a shop's module is theirs.
  if (sliders && !galleries) {
    size_t theirsUntil = 0;  // the end of the last description, decoration or module opened
    std::erase_if(regions, [&theirsUntil](const PageRegion& region) {
      if (region.slider) return region.begin < theirsUntil;
      if (region.kind == RegionKind::Description || region.kind == RegionKind::Decoration ||
          region.kind == RegionKind::ShopModule)
        theirsUntil = std::max(theirsUntil, region.end);
      return false;
    });
  }
  return regions;
}

const PageRegion* RegionCursor::at(size_t offset) {
  while (next_ < regions_.size() && regions_[next_].begin <= offset)
    open_.push_back(&regions_[next_++]);
  std::erase_if(open_, [offset](const PageRegion* region) { return region->end <= offset; });
  const PageRegion* inner = nullptr;
  const PageRegion* module = nullptr;
  for (const PageRegion* region : open_) {
    switch (region->kind) {
      case RegionKind::Description:
      case RegionKind::Decoration:
        return region;
      case RegionKind::ShopModule:
        module = region;
        break;
      case RegionKind::Gallery:
      case RegionKind::Booth:
      case RegionKind::Choices:
      case RegionKind::Video:
        inner = region;
        break;
    }
  }
  // A shop module holds no gallery or choices (it would be their frame), but may hold a video.
  return module && (!inner || inner->kind == RegionKind::Video) ? module : inner;
}

}  // namespace taotu
