/*
 * Reads picture addresses by their parts: pathSpan splits an address into path and last name, and
 * helpers judge the name's extension, a thumbnail's size segment and a resize-only query. On
 * these, fullSizeAddress turns thumbnail forms into one full-size address, while pictureKind,
 * isSpacer, isSizedName and the path tests tell item pictures from the rest. styleSheetAddresses
 * and sheetPictures gather a page's style sheets and the pictures a sheet names, each once.
 */
#include "engine/todays/links.h"

#include <algorithm>
#include <unordered_set>

#include "engine/ascii.h"
#include "engine/markup.h"
#include "engine/todays/address_forms.h"
#include "engine/todays/sheet_addresses.h"

namespace taotu {
namespace {

using namespace ascii;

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
  // With no slash after the host, begin equals end; the scheme's own slash then lies before begin
  // and leaves the name empty.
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
  // Every dot is tried. "TB1.jpg_400x400.jpg" gives {3, 4} since ".jpg" is followed by '_', while
  // "a.jpgx" gives npos.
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
  // In "NAME.220x220.jpg", with the extension at 12, the dot at 4 gives "220x220" and a length of
  // 8. "NAME.jpg" has no dot before its extension and gives 0.
  if (size == "search" || size == "summ") return size.size() + 1;
  const size_t x = size.find('x');
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
  };
  // Both sides of the 'x' must be digits, so "x220" or "220x" is no size.
  if (x == npos || !digits(size.substr(0, x)) || !digits(size.substr(x + 1))) return 0;
  return size.size() + 1;
}

// A query whose every parameter is x-oss-process only resizes the picture.
bool onlyResizes(std::string_view query) {
  size_t at = 0;
  // Running while at <= size makes an empty query one empty parameter, which passes; empty
  // parameters between "&&" pass too.
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    const std::string_view parameter = query.substr(at, end - at);
    if (!parameter.empty() && !parameter.starts_with("x-oss-process=")) return false;
    at = end + 1;
  }
  return true;
}

bool pathHolds(const Text& address, std::initializer_list<std::string_view> parts) {
  // Only the path is searched, so a part in the host or query does not count.
  const std::string_view path = pathOf(address);
  for (std::string_view part : parts)
    if (path.find(part) != npos) return true;
  return false;
}

// Adds the picture once; false when it is no picture or already there.
bool addOnce(PictureCandidate picture, std::unordered_set<Text>& taken,
             std::vector<PictureCandidate>& pictures) {
  // Repeats are judged by the exact address, as the caller has made it.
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
  // The path is cut after the first extension only when more than one character follows it:
  // "b.jpg_400x400.jpg" becomes "b.jpg", while "b.jpg_" stays whole.
  if (extension != npos && extension + length + 1 < name.size())
    pathEnd = span.nameBegin + extension + length;
  Text full = address.substr(0, pathEnd);
  if (extension != npos) {
    const size_t segment = dottedSizeBefore(name, extension);
    // The segment lies before the cut, so name positions still hold in full: "NAME.220x220.jpg"
    // loses 8 characters from nameBegin+4.
    full.erase(span.nameBegin + extension - segment, segment);
  }
  // The fragment is always dropped. The query stays unless every parameter only resizes, so
  // "?x-oss-process=image/resize,w_200" leaves none.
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
  // The extension comes back lowered with its dot: "b.JPG" gives ".jpg".
  Text kind(name.substr(extension, length));
  for (char& c : kind) c = lower(c);
  return kind;
}

bool isSpacer(const Text& address) {
  const PathSpan span = pathSpan(address);
  std::string name = address.substr(span.nameBegin, span.end - span.nameBegin);
  for (char& c : name) c = lower(c);
  // The whole lowered last name is compared, so a listed name matches under any host or folder,
  // and "myspacer.gif" does not.
  for (std::string_view spacer : {"s.gif", "spaceball.gif", "spacer.gif", "blank.gif",
                                  "lazyload.png", "t10b2ixb4cxxchmcpq-85-85.gif"})
    if (name == spacer) return true;
  return false;
}

bool isSiteChrome(const Text& address) {
  return pathHolds(address, {"/tps/", "/tfs/"});
}

bool isSizedName(const Text& address) {
  const PathSpan span = pathSpan(address);
  const std::string_view name =
      std::string_view(address).substr(span.nameBegin, span.end - span.nameBegin);
  // With no extension, npos keeps the whole name as the stem.
  std::string_view stem = name.substr(0, firstExtension(name).first);
  // "-W-H" at the end, "-tps-" before it or not: two runs of digits, each after a "-".
  for (int run = 0; run < 2; ++run) {
    const size_t dash = stem.rfind('-');
    if (dash == npos || dash + 1 == stem.size() ||
        !std::all_of(stem.begin() + dash + 1, stem.end(), isDigit))
      return false;
    stem = stem.substr(0, dash);
  }
  // "foo-tps-200-100.png" sheds "-100" and "-200" and leaves "foo-tps", so it is sized.
  // "200-100.png" finds no dash on its second run, and "-200-100" leaves an empty stem.
  return !stem.empty();
}

bool isSellerPicture(const Text& address) {
  return pathHolds(address, {"/imgextra/", "/bao/uploaded/", "/img/ibank/"});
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
    // An href counts only when it is an address from its first character, and rel names stylesheet
    // or the address holds ".css".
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
    // A sheet's addresses are made full size before their kind is judged; addOnce then drops those
    // without a picture extension and repeats.
    PictureCandidate picture{fullSizeAddress(found.address), {}};
    picture.kind = pictureKind(picture.address);
    addOnce(std::move(picture), taken, pictures);
  }
  return pictures;
}

}  // namespace taotu
