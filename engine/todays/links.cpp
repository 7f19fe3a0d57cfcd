#include "engine/todays/links.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "engine/todays/address_forms.h"
#include "engine/todays/sheet_addresses.h"
#include "engine/ascii.h"
#include "engine/todays/item_id.h"
#include "engine/markup.h"

namespace taotu {
namespace {

using namespace ascii;

// How far from a picture the walks look for the link or the script record it stands in.
constexpr size_t kReach = 4096;

// Where an address's path runs: after its authority, up to its query or fragment.
struct PathSpan {
  size_t begin = 0;
  size_t end = 0;
  size_t nameBegin = 0;  // the last path element
};

PathSpan pathSpan(std::string_view address) {
  const size_t scheme = address.find("://");
  const size_t authority = scheme == npos ? 0 : scheme + 3;
  PathSpan span;
  span.end = std::min(address.find_first_of("?#", authority), address.size());
  span.begin = std::min(address.find('/', authority), span.end);
  const size_t lastSlash = address.substr(0, span.end).rfind('/');
  span.nameBegin = lastSlash == npos || lastSlash < span.begin ? span.end : lastSlash + 1;
  return span;
}

std::string_view pathOf(std::string_view address) {
  const PathSpan span = pathSpan(address);
  return address.substr(span.begin, span.end - span.begin);
}

// The first picture extension in a name that ends the name or is followed by "_" or ".":
// its position and length, or npos.
std::pair<size_t, size_t> firstExtension(std::string_view name) {
  for (size_t dot = name.find('.'); dot != npos; dot = name.find('.', dot + 1)) {
    for (std::string_view extension : {".jpeg", ".jpg", ".png", ".gif", ".webp"}) {
      if (!startsWithNoCase(name, dot, extension)) continue;
      const size_t after = dot + extension.size();
      if (after == name.size() || name[after] == '_' || name[after] == '.')
        return {dot, extension.size()};
    }
  }
  return {npos, 0};
}

// 1688's thumbnail of "NAME.jpg" is "NAME.220x220.jpg", "NAME.search.jpg" or "NAME.summ.jpg":
// the length of that size segment (its dot included) before the extension at `extension`.
size_t dottedSizeBefore(std::string_view name, size_t extension) {
  const size_t dot = name.substr(0, extension).rfind('.');
  if (dot == npos || dot == 0) return 0;
  const std::string_view size = name.substr(dot + 1, extension - dot - 1);
  if (size == "search" || size == "summ") return size.size() + 1;
  const size_t x = size.find('x');
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
  };
  if (x == npos || !digits(size.substr(0, x)) || !digits(size.substr(x + 1))) return 0;
  return size.size() + 1;
}

// A query whose every parameter is x-oss-process only resizes the picture.
bool onlyResizes(std::string_view query) {
  size_t at = 0;
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    const std::string_view parameter = query.substr(at, end - at);
    if (!parameter.empty() && !parameter.starts_with("x-oss-process=")) return false;
    at = end + 1;
  }
  return true;
}

bool pathHolds(const Text& address, std::initializer_list<std::string_view> parts) {
  const std::string_view path = pathOf(address);
  for (std::string_view part : parts)
    if (path.find(part) != npos) return true;
  return false;
}

// Where a text lies in the page: [begin, end), or nothing.
struct Span {
  size_t begin = npos;
  size_t end = npos;
};

// The markup around a picture: the opening tag of the <a>…</a> it stands in. A picture in
// the link's own attributes is the link's, not inside it.
Span linkAround(std::string_view page, size_t offset) {
  const size_t floor = offset > kReach ? offset - kReach : 0;
  for (size_t at = offset; at > floor; --at) {
    if (page[at - 1] != '<') continue;
    const size_t tag = at - 1;
    if (startsWithNoCase(page, tag, "</a") &&
        (tag + 3 == page.size() || page[tag + 3] == '>' || isSpace(page[tag + 3])))
      return {};
    if (!startsWithNoCase(page, tag, "<a") || tag + 2 >= page.size() || !isSpace(page[tag + 2]))
      continue;
    const size_t tagEnd = page.find('>', tag);
    return tagEnd < offset ? Span{tag, tagEnd} : Span{};
  }
  return {};
}

// The script record around a picture: the innermost {…} (lists it stands in are passed
// through), when both its ends are near.
Span recordAround(std::string_view page, size_t begin, size_t end) {
  size_t open = npos;
  int depth = 0;
  for (size_t at = begin; at > 0 && begin - at < kReach; --at) {
    const char c = page[at - 1];
    if (c == '}' || c == ']') {
      ++depth;
    } else if ((c == '{' || c == '[') && depth > 0) {
      --depth;
    } else if (c == '{') {
      open = at - 1;
      break;
    }
  }
  depth = 0;
  for (size_t at = end; open != npos && at < page.size() && at - end < kReach; ++at) {
    const char c = page[at];
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    } else if (c == '}') {
      return {open, at + 1};
    }
  }
  return {};
}

bool isScriptContext(AddressContext context) {
  return context == AddressContext::ScriptValue || context == AddressContext::ScriptPictureList;
}

// Tells another item's pictures (a shop's recommendations) from the page's own: a picture
// inside a link, or a script record, that names another item. The link or record read last
// is remembered: the pictures of one come one after another.
class OtherItems {
 public:
  OtherItems(std::string_view page, Text ownId) : page_(page), ownId_(std::move(ownId)) {}

  bool hold(const FoundAddress& found) {
    const Span span = isScriptContext(found.context)
                          ? recordAround(page_, found.offset, found.offset + found.length)
                          : linkAround(page_, found.offset);
    if (span.begin == npos) return false;
    if (span.begin != last_.begin || span.end != last_.end) {
      last_ = span;
      lastNames_ = namesAnotherItem(page_.substr(span.begin, span.end - span.begin));
    }
    return lastNames_;
  }

 private:
  bool namesAnotherItem(std::string_view text) const {
    for (const FoundAddress& found : findAddresses(Text(text), "")) {
      const Text id = itemIdOfAddress(found.address);
      if (!id.empty() && id != ownId_) return true;
    }
    const Text id = scriptItemId(text);
    return !id.empty() && id != ownId_;
  }

  std::string_view page_;
  Text ownId_;
  Span last_;
  bool lastNames_ = false;
};

// Adds the picture once; false when it is no picture or already there.
bool addOnce(PictureCandidate picture, std::unordered_set<Text>& taken,
             std::vector<PictureCandidate>& pictures) {
  if (picture.kind.empty() || !taken.insert(picture.address).second) return false;
  pictures.push_back(std::move(picture));
  return true;
}

}  // namespace

Text fullSizeAddress(const Text& address) {
  const PathSpan span = pathSpan(address);
  const std::string_view name =
      std::string_view(address).substr(span.nameBegin, span.end - span.nameBegin);
  const auto [extension, length] = firstExtension(name);
  size_t pathEnd = span.end;
  if (extension != npos && extension + length + 1 < name.size())
    pathEnd = span.nameBegin + extension + length;
  Text full = address.substr(0, pathEnd);
  if (extension != npos) {
    const size_t segment = dottedSizeBefore(name, extension);
    full.erase(span.nameBegin + extension - segment, segment);
  }
  if (span.end < address.size() && address[span.end] == '?') {
    const size_t queryEnd = std::min(address.find('#', span.end), address.size());
    const std::string_view query =
        std::string_view(address).substr(span.end + 1, queryEnd - span.end - 1);
    if (!onlyResizes(query)) full += address.substr(span.end, queryEnd - span.end);
  }
  return full;
}

Text pictureKind(const Text& address) {
  const PathSpan span = pathSpan(address);
  const std::string_view name =
      std::string_view(address).substr(span.nameBegin, span.end - span.nameBegin);
  const auto [extension, length] = firstExtension(name);
  // "….jpg_" alone: a suffix mark with nothing after it is no picture's name.
  if (extension == npos || extension + length + 1 == name.size()) return {};
  Text kind(name.substr(extension, length));
  for (char& c : kind) c = lower(c);
  return kind;
}

bool isSpacer(const Text& address) {
  const PathSpan span = pathSpan(address);
  std::string name = address.substr(span.nameBegin, span.end - span.nameBegin);
  for (char& c : name) c = lower(c);
  for (std::string_view spacer : {"s.gif", "spaceball.gif", "spacer.gif", "blank.gif",
                                  "lazyload.png", "t10b2ixb4cxxchmcpq-85-85.gif"})
    if (name == spacer) return true;
  return false;
}

bool isSiteChrome(const Text& address) {
  return pathHolds(address, {"/tps/", "/tfs/"});
}

bool isSellerPicture(const Text& address) {
  return pathHolds(address, {"/imgextra/", "/bao/uploaded/", "/img/ibank/"});
}

std::vector<PictureCandidate> itemPictures(const Text& page, const Text& pageAddress) {
  std::vector<PictureCandidate> pictures;
  std::unordered_set<Text> taken;
  std::optional<OtherItems> otherItems;  // read only once a picture asks
  for (const FoundAddress& found : findAddresses(page, pageAddress)) {
    PictureCandidate picture{fullSizeAddress(found.address), {}};
    picture.kind = pictureKind(picture.address);
    if (picture.kind.empty() || isSpacer(picture.address) || isSiteChrome(picture.address) ||
        taken.count(picture.address) != 0)
      continue;
    if (!isSellerPicture(picture.address) && found.context != AddressContext::ScriptPictureList &&
        found.context != AddressContext::Poster)
      continue;
    if (!otherItems) otherItems.emplace(page, pageItemId(page, pageAddress));
    if (!otherItems->hold(found)) addOnce(std::move(picture), taken, pictures);
  }
  return pictures;
}

TextList styleSheetAddresses(const Text& page, const Text& pageAddress) {
  TextList sheets;
  std::unordered_set<Text> taken;
  findTag(page, [&](const MarkupTag& tag) {
    if (!nameIs(tag.name, "link")) return false;
    const bool stylesheet = hasWord(attributeOf(tag, "rel"), "stylesheet");
    // The value in any address form: protocol-relative, escaped.
    const std::vector<FoundAddress> found =
        findAddresses(Text(attributeOf(tag, "href")), pageAddress);
    if (!found.empty() && found[0].offset == 0 &&
        (stylesheet || found[0].address.find(".css") != npos) &&
        taken.insert(found[0].address).second)
      sheets.push_back(found[0].address);
    return false;
  });
  return sheets;
}

std::vector<PictureCandidate> sheetPictures(const Text& sheet, const Text& sheetAddress) {
  std::vector<PictureCandidate> pictures;
  std::unordered_set<Text> taken;
  for (const FoundAddress& found : findSheetAddresses(sheet, sheetAddress)) {
    PictureCandidate picture{fullSizeAddress(found.address), {}};
    picture.kind = pictureKind(picture.address);
    addOnce(std::move(picture), taken, pictures);
  }
  return pictures;
}

}  // namespace taotu
