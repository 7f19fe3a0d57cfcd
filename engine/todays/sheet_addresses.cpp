/*
 * Finds picture addresses in a style sheet: findSheetAddresses takes the absolute ones from
 * findAddresses and adds url() and image-set() entries written relative to the sheet, resolved
 * against the sheet's own address. relativeSheetAddresses visits each "(", lets isUrlFunction and
 * isImageSetFunction pick the function, and hands its value to relativeUrl or relativeImageSet.
 * These keep only relative references through addRelative, where resolveReference joins each to
 * the base and removeDotSegments settles "." and "..". Every address returned is marked as a CSS
 * url.
 */
#include "engine/todays/sheet_addresses.h"

#include <string>

#include "engine/ascii.h"
#include "engine/todays/script_keys.h"

namespace taotu {
namespace {

using namespace ascii;

// No picture's address is longer; a hostile sheet gets no more than this per address.
constexpr size_t kLongestAddress = 8192;

bool isHttpAddress(std::string_view address) {
  return startsWithNoCase(address, 0, "http://") || startsWithNoCase(address, 0, "https://");
}

}  // namespace

bool isRelativeReference(std::string_view ref) {
  if (ref.empty() || ref.front() == '#' || ref.substr(0, 2) == "//") return false;
  for (char c : ref)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
        std::string_view("\"'<>\\`{}|^").find(c) != npos)
      return false;
  const size_t colon = ref.find(':');
  return colon == npos || colon > ref.find_first_of("/?#");
}

namespace {

// "/a/b/../c/./d" as "/a/c/d", the way an address's path is read.
std::string removeDotSegments(std::string_view path) {
  // Trace "/a/b/../c/./d": "/a" and "/b" are copied, "/../" drops "/b", "/c" is copied, "/./" is
  // skipped and "/d" copied, giving "/a/c/d".
  std::string in(path), out;
  const auto dropLastSegment = [&out] {
    const size_t slash = out.rfind('/');
    out.erase(slash == npos ? 0 : slash);
  };
  while (!in.empty()) {
    // Leading "../" and "./" are dropped outright, and "/.." at the root only empties out, so a
    // path never climbs above its root.
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.erase(0, 3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      const size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in.erase(0, next == npos ? in.size() : next);
    }
  }
  return out;
}

}  // namespace

Text resolveReference(std::string_view ref, std::string_view base) {
  ref = ref.substr(0, ref.find('#'));
  const size_t pathStart = std::min(base.find_first_of("/?#", base.find("://") + 3), base.size());
  const std::string_view origin = base.substr(0, pathStart);
  std::string_view basePath =
      base.substr(pathStart, base.find_first_of("?#", pathStart) - pathStart);
  if (basePath.empty()) basePath = "/";
  const size_t queryStart = std::min(ref.find('?'), ref.size());
  const std::string_view refPath = ref.substr(0, queryStart), query = ref.substr(queryStart);
  // An empty ref path keeps the base's path with the ref's own query, or none.
  if (refPath.empty()) return concatText(Text(origin), Text(basePath), Text(query));
  Text path = refPath.front() == '/'
                  ? Text(refPath)
                  : concatText(Text(basePath.substr(0, basePath.rfind('/') + 1)), Text(refPath));
  return concatText(Text(origin), removeDotSegments(path), Text(query));
}

namespace {

// A url() or image-set() entry written relative to the sheet.
void addRelative(std::string_view sheet, size_t begin, size_t end, std::string_view base,
                 std::vector<FoundAddress>& found) {
  // The span covers the reference without its quotes; one longer than kLongestAddress bytes is
  // skipped.
  const std::string_view ref = sheet.substr(begin, end - begin);
  if (!isRelativeReference(ref) || ref.size() > kLongestAddress) return;
  found.push_back({resolveReference(ref, base), begin, end - begin, AddressContext::CssUrl});
}

// The value of url( at `at`: quoted or bare. Returns where the value ends.
size_t relativeUrl(std::string_view sheet, size_t at, std::string_view base,
                   std::vector<FoundAddress>& found) {
  while (at < sheet.size() && isSpace(sheet[at])) ++at;
  if (at < sheet.size() && (sheet[at] == '"' || sheet[at] == '\'')) {
    const size_t end = sheet.find(sheet[at], at + 1);
    // An unclosed quote adds nothing and ends at the sheet's end.
    if (end == npos) return sheet.size();
    addRelative(sheet, at + 1, end, base, found);
    return end + 1;
  }
  size_t end = at;
  while (end < sheet.size() && sheet[end] != ')' && !isSpace(sheet[end])) ++end;
  addRelative(sheet, at, end, base, found);
  return end;
}

// The quoted entries of image-set( at `at`, up to its closing bracket (its url() entries are
// taken as url() wherever it stands).
void relativeImageSet(std::string_view sheet, size_t at, std::string_view base,
                      std::vector<FoundAddress>& found) {
  // depth counts brackets opened inside the list, so only top-level quoted entries are taken and
  // the first unmatched ")" ends it; an unclosed quote stops the walk.
  int depth = 0;
  while (at < sheet.size()) {
    const char c = sheet[at];
    if ((c == '"' || c == '\'') && depth == 0) {
      const size_t end = sheet.find(c, at + 1);
      if (end == npos) return;
      addRelative(sheet, at + 1, end, base, found);
      at = end + 1;
    } else if (c == '(') {
      ++depth, ++at;
    } else if (c == ')') {
      if (depth-- == 0) return;
      ++at;
    } else {
      ++at;
    }
  }
}

std::vector<FoundAddress> relativeSheetAddresses(std::string_view sheet, std::string_view base) {
  std::vector<FoundAddress> found;
  // Only an http or https sheet address serves as a base that resolveReference splits into origin
  // and path.
  if (!isHttpAddress(base)) return found;
  // Every "(" is tried, so functions nested in others are found too.
  for (size_t paren = sheet.find('('); paren != npos; paren = sheet.find('(', paren + 1)) {
    if (isUrlFunction(sheet, paren)) {
      relativeUrl(sheet, paren + 1, base, found);
    } else if (isImageSetFunction(sheet, paren)) {
      relativeImageSet(sheet, paren + 1, base, found);
    }
  }
  return found;
}

}  // namespace

std::vector<FoundAddress> findSheetAddresses(const Text& sheet, const Text& sheetAddress) {
  std::vector<FoundAddress> absolute = findAddresses(sheet, sheetAddress);
  const std::vector<FoundAddress> relative = relativeSheetAddresses(sheet, sheetAddress);
  std::vector<FoundAddress> all;
  all.reserve(absolute.size() + relative.size());
  auto a = absolute.begin();
  const auto endOf = [](const FoundAddress& found) { return found.offset + found.length; };
  for (const FoundAddress& r : relative) {
    // Absolute addresses beginning before this relative one go out first, keeping offset order.
    for (; a != absolute.end() && a->offset < r.offset; ++a) all.push_back(std::move(*a));
    // "url(x,//cdn/y)": bytes an address found already holds are not read twice.
    const bool overlaps = (!all.empty() && endOf(all.back()) > r.offset) ||
                          (a != absolute.end() && a->offset < endOf(r));
    // A relative entry is dropped when it begins inside the last address kept or reaches into the
    // next absolute one.
    if (!overlaps) all.push_back(r);
  }
  for (; a != absolute.end(); ++a) all.push_back(std::move(*a));
  // Every entry is marked CssUrl, whatever context findAddresses gave it.
  for (FoundAddress& found : all) found.context = AddressContext::CssUrl;
  return all;
}

}  // namespace taotu
