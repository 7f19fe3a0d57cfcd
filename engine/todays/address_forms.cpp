#include "engine/todays/address_forms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "engine/ascii.h"
#include "services/encoding.h"

namespace taotu {
namespace {

using namespace ascii;

// No picture's address is longer; a hostile page gets no more than this per address.
constexpr size_t kLongestAddress = 8192;
// How far back the walks over script data look for the list an address stands in.
constexpr size_t kReach = 4096;
// How long a key or an attribute name may be.
constexpr size_t kLongestName = 64;

using ByteSet = std::array<bool, 256>;

constexpr bool isHostByte(char c) {
  return isAlnum(c) || c == '.' || c == '-' || c == '_';
}

ByteSet byteSet(std::string_view members) {
  ByteSet set{};
  for (char c : members) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// Bytes an address takes as they stand: printable ASCII, less the ones that end it and the
// ones that need a look ("\" escapes, "&" entities, "," before a further address).
const ByteSet kPlain = [] {
  ByteSet plain{};
  for (int c = 0x21; c < 0x7F; ++c) plain[c] = true;
  for (char c : std::string_view("\"')<>\\&,`{}|^[]")) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

// What may stand right before a protocol-relative "//": the end of an attribute, a quote,
// a bracket, a separator. A letter or a slash there makes it part of something else.
const ByteSet kMayPrecede = byteSet(" \t\n\r\f\"'(=>,[{;`");

// A byte starts a character when an even number of bytes of 0x80 or above stand right
// before it: the walk pairs each such byte with the one after it.
bool startsCharacter(std::string_view t, size_t at) {
  size_t run = 0;
  while (run < at && static_cast<unsigned char>(t[at - 1 - run]) >= 0x80) ++run;
  return run % 2 == 0;
}

// The length of a written "/" at `at`: "/", "\/" or "\u002F"; 0 when there is none.
size_t slashLength(std::string_view t, size_t at) {
  if (at >= t.size()) return 0;
  if (t[at] == '/') return 1;
  if (t[at] != '\\' || at + 1 >= t.size()) return 0;
  if (t[at + 1] == '/') return 2;
  return startsWithNoCase(t, at, "\\u002f") ? 6 : 0;
}

// The length of "//" written twice in one form at `at`, or 0.
size_t doubleSlashLength(std::string_view t, size_t at) {
  const size_t first = slashLength(t, at);
  return first != 0 && slashLength(t, at + first) == first ? 2 * first : 0;
}

bool startsAddress(std::string_view t, size_t at) {
  return startsWithNoCase(t, at, "http:") || startsWithNoCase(t, at, "https:") ||
         doubleSlashLength(t, at) != 0;
}

// A character beyond ASCII goes into an address as a browser sends it: UTF-8, %-encoded.
void appendPercentUtf8(char32_t c, Text& out) {
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char byte : codePointToUtf8(c)) {
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
  }
}

// The length of a quote written in any form that ends at `end`: ", ', \" or a character
// reference.
size_t quoteBefore(std::string_view t, size_t end) {
  for (std::string_view reference : {"&quot;", "&#34;", "&#x22;", "&apos;", "&#39;", "&#x27;"})
    if (end >= reference.size() && startsWithNoCase(t, end - reference.size(), reference))
      return reference.size();
  if (endsWithAt(t, end, "\\\"")) return 2;
  return end >= 1 && (t[end - 1] == '"' || t[end - 1] == '\'') ? 1 : 0;
}

// The key written before a ":" (or "=") at `separator`: quoted in any form, or a bare name.
std::string_view keyBefore(std::string_view t, size_t separator) {
  size_t end = separator;
  while (end > 0 && isSpace(t[end - 1])) --end;
  const size_t quote = quoteBefore(t, end);
  end -= quote;
  size_t begin = end;
  if (quote != 0) {
    while (begin > 0 && end - begin < kLongestName && quoteBefore(t, begin) == 0) --begin;
  } else {
    while (begin > 0 && end - begin < kLongestName &&
           (isAlnum(t[begin - 1]) || t[begin - 1] == '_' || t[begin - 1] == '$'))
      --begin;
  }
  return t.substr(begin, end - begin);
}

// ";1627207:43602;": the key of one attribute value's pictures in a property-picture map.
bool isPropertyPathKey(std::string_view key) {
  if (key.size() < 4 || key.front() != ';' || key.find(':') == npos) return false;
  for (char c : key)
    if (!isDigit(c) && c != ':' && c != ';') return false;
  return true;
}

// The keys under which item pages keep their pictures in script data.
bool isPictureKey(std::string_view key) {
  for (std::string_view name :
       {"auctionImages", "images", "propertyPics", "offerImgList", "image", "imageUrl", "pic"})
    if (key == name) return true;
  return isPropertyPathKey(key);
}

// The name that ends at `end`, made of member bytes.
std::string_view nameBefore(std::string_view t, size_t end, bool (*member)(char)) {
  size_t begin = end;
  while (begin > 0 && end - begin < kLongestName && member(t[begin - 1])) --begin;
  return t.substr(begin, end - begin);
}

bool equalsNoCase(std::string_view name, std::string_view lowerWord) {
  return name.size() == lowerWord.size() && startsWithNoCase(name, 0, lowerWord);
}

bool isAttributeNameByte(char c) {
  return isAlnum(c) || c == '-' || c == '_' || c == ':';
}

AddressContext attributeContext(std::string_view t, size_t equals) {
  size_t end = equals;
  while (end > 0 && isSpace(t[end - 1])) --end;
  const std::string_view name = nameBefore(t, end, isAttributeNameByte);
  if (equalsNoCase(name, "poster")) return AddressContext::Poster;
  for (std::string_view lazy : {"data-src", "data-lazy-src", "data-lazyload", "data-ks-lazyload",
                                "data-original", "original", "lazy-src", "data-lazy"})
    if (equalsNoCase(name, lazy)) return AddressContext::LazyAttribute;
  return AddressContext::Attribute;
}

bool isCssNameByte(char c) {
  return isAlpha(c) || c == '-';
}

// url( or image-set( (with or without a vendor prefix) ends at `paren`.
bool isUrlFunction(std::string_view t, size_t paren) {
  return equalsNoCase(nameBefore(t, paren, isCssNameByte), "url");
}
bool isImageSetFunction(std::string_view t, size_t paren) {
  const std::string_view name = nameBefore(t, paren, isCssNameByte);
  return name.size() >= 9 && startsWithNoCase(name, name.size() - 9, "image-set");
}

// Walks a text from one address to the next, keeping what the next one's context needs to
// know of the one before it.
class Scanner {
 public:
  Scanner(std::string_view text, std::string_view relativeScheme)
      : t_(text),
        relativeScheme_(relativeScheme),
        slashAnchor_(findSlashAnchor(0)),
        unicodeAnchor_(findUnicodeAnchor(0)) {}

  std::vector<FoundAddress> run() {
    std::vector<FoundAddress> found;
    for (size_t at = 0;;) {
      const size_t anchor = nextAnchor(at);
      if (anchor == npos) break;
      FoundAddress address;
      at = std::max(readAddress(anchor, address), anchor + 1);
      if (!address.address.empty()) found.push_back(std::move(address));
    }
    return found;
  }

 private:
  // The next "//" in any of its forms at or after `from`.
  size_t nextAnchor(size_t from) {
    if (slashAnchor_ != npos && slashAnchor_ < from) slashAnchor_ = findSlashAnchor(from);
    if (unicodeAnchor_ != npos && unicodeAnchor_ < from) unicodeAnchor_ = findUnicodeAnchor(from);
    return std::min(slashAnchor_, unicodeAnchor_);
  }

  // "//" or "\/\/": found by their first "/", which no GBK character holds.
  size_t findSlashAnchor(size_t from) const {
    for (size_t at = from; at < t_.size();) {
      const void* hit = std::memchr(t_.data() + at, '/', t_.size() - at);
      if (hit == nullptr) break;
      const size_t slash = static_cast<const char*>(hit) - t_.data();
      if (slash + 1 < t_.size() && t_[slash + 1] == '/') return slash;
      if (slash > from && t_[slash - 1] == '\\' && doubleSlashLength(t_, slash - 1) == 4)
        return slash - 1;
      at = slash + 1;
    }
    return npos;
  }

  size_t findUnicodeAnchor(size_t from) const {
    for (size_t at = from; at < t_.size();) {
      const void* hit = std::memchr(t_.data() + at, '\\', t_.size() - at);
      if (hit == nullptr) break;
      const size_t backslash = static_cast<const char*>(hit) - t_.data();
      if (doubleSlashLength(t_, backslash) == 12) return backslash;
      at = backslash + 1;
    }
    return npos;
  }

  // The address whose "//" stands at `anchor`, into `found` when it is one of ours; returns
  // where the scan goes on (past an address too long to take as well).
  size_t readAddress(size_t anchor, FoundAddress& found) {
    const size_t slashes = doubleSlashLength(t_, anchor);
    const size_t skip = anchor + slashes;
    size_t start = anchor;
    std::string_view scheme = relativeScheme_;
    if (anchor >= 6 && startsWithNoCase(t_, anchor - 6, "https:")) {
      start = anchor - 6;
      scheme = "https:";
    } else if (anchor >= 5 && startsWithNoCase(t_, anchor - 5, "http:")) {
      start = anchor - 5;
      scheme = "http:";
    } else if (anchor > 0 && !kMayPrecede[static_cast<unsigned char>(t_[anchor - 1])]) {
      return skip;  // another scheme ("file:", "javascript:"), or "//" inside a word
    }
    const bool relative = start == anchor;
    if ((haveLast_ && start < lastEnd_) || !startsCharacter(t_, start)) return skip;

    size_t at = anchor + slashes;
    const size_t hostStart = at;
    while (at < t_.size() && isHostByte(t_[at])) ++at;
    if (at == hostStart || !isAlnum(t_[hostStart]) || !isAlnum(t_[at - 1])) return skip;
    const bool dotted = t_.substr(hostStart, at - hostStart).find('.') != npos;
    bool port = false;
    if (at < t_.size() && t_[at] == ':') {
      size_t digits = at + 1;
      while (digits < t_.size() && isDigit(t_[digits])) ++digits;
      port = digits > at + 1;
      if (!port) return skip;
      at = digits;
    }
    // "//word" in a script comment is no address; a host has a dot or a port.
    if (relative && !dotted && !port) return skip;
    // Built in a buffer kept from address to address, then copied out at its size.
    Text& address = buffer_;
    address.assign(scheme).append("//");
    for (size_t i = hostStart; i < at; ++i) address += lower(t_[i]);

    const size_t authority = address.size();
    at = readRest(at, address);
    if (address.size() > authority && address[authority] != '/' && address[authority] != '?' &&
        address[authority] != '#')
      return skip;

    size_t listOpen = npos;
    const AddressContext context = contextAt(start, listOpen);
    haveLast_ = true;
    lastEnd_ = at;
    lastContext_ = context;
    lastListOpen_ = listOpen;
    if (address.size() <= kLongestAddress) found = {address, start, at - start, context};
    return at;
  }

  // Appends the path, query and fragment that follow the authority, escapes undone; returns
  // where the address ends.
  size_t readRest(size_t at, Text& address) const {
    while (at < t_.size() && address.size() <= kLongestAddress) {
      const char c = t_[at];
      if (kPlain[static_cast<unsigned char>(c)]) {
        size_t end = at + 1;
        while (end < t_.size() && kPlain[static_cast<unsigned char>(t_[end])]) ++end;
        address.append(t_.substr(at, end - at));
        at = end;
      } else if (c == '\\') {
        if (const size_t slash = slashLength(t_, at)) {
          address += '/';
          at += slash;
          continue;
        }
        const size_t length = readUnicodeEscape(at, address);
        if (length == 0) break;  // \" \' \n … end it
        at += length;
      } else if (c == '&') {
        if (endsAddress(at)) break;
        address += '&';
        at += startsWithNoCase(t_, at, "&amp;") ? 5 : 1;
      } else if (c == ',') {
        if (startsAddress(t_, at + 1)) break;
        address += ',';
        ++at;
      } else {
        break;
      }
    }
    return at;
  }

  // A character reference for a quote or a bracket, as HTML-escaped script data writes them.
  bool endsAddress(size_t ampersand) const {
    for (std::string_view reference :
         {"&quot;", "&#34;", "&#x22;", "&apos;", "&#39;", "&#x27;", "&lt;", "&gt;"})
      if (startsWithNoCase(t_, ampersand, reference)) return true;
    return false;
  }

  // A "\uXXXX" escape taken into the address; its length, or 0 when the escape ends the
  // address or is none.
  size_t readUnicodeEscape(size_t at, Text& address) const {
    char32_t c;
    const size_t length = unicodeEscape(t_, at, c);
    if (length == 0) return 0;
    if (c < 0x80) {
      if (!kPlain[c] && c != '&' && c != ',') return 0;
      address += static_cast<char>(c);
    } else {
      appendPercentUtf8(c, address);
    }
    return length;
  }

  // What stands before the address, read backwards: its opening quote in any form, then the
  // "=", "(", ">", ":", "[" or "," that says where it is.
  AddressContext contextAt(size_t start, size_t& listOpen) const {
    listOpen = npos;
    // "a.jpg,b.png": the second is where the first is.
    if (haveLast_ && start == lastEnd_ + 1 && t_[lastEnd_] == ',') {
      listOpen = lastListOpen_;
      return lastContext_;
    }
    const size_t quote = quoteBefore(t_, start);
    size_t at = start - quote;
    while (at > 0 && isSpace(t_[at - 1])) --at;
    if (at == 0) return AddressContext::Plain;
    switch (t_[at - 1]) {
      case '=':
        return attributeContext(t_, at - 1);
      case '(':
        return isUrlFunction(t_, at - 1) || isImageSetFunction(t_, at - 1) ? AddressContext::CssUrl
                                                                           : AddressContext::Plain;
      case '>':
        return quote == 0 ? AddressContext::ElementText : AddressContext::Plain;
      case ':':
        if (quote == 0) return AddressContext::Plain;
        return isPictureKey(keyBefore(t_, at - 1)) ? AddressContext::ScriptPictureList
                                                   : AddressContext::ScriptValue;
      case '[':
      case ',':
        if (quote == 0) return AddressContext::Plain;
        return listContext(at - 1, listOpen);
      default:
        return AddressContext::Plain;
    }
  }

  // A script string in a list: the list's key decides. A walk back finds the list's "[";
  // it stops early where it meets the address before, when that stood in the same list.
  AddressContext listContext(size_t mark, size_t& listOpen) const {
    size_t open = npos;
    if (t_[mark] == '[') {
      open = mark;
    } else {
      const size_t floor = mark > kReach ? mark - kReach : 0;
      int depth = 0;
      for (size_t at = mark; at > floor; --at) {
        if (depth == 0 && haveLast_ && at <= lastEnd_) {
          if (lastListOpen_ == npos) return AddressContext::ScriptValue;
          listOpen = lastListOpen_;
          return lastContext_;
        }
        const char c = t_[at - 1];
        if (c == ']' || c == '}') {
          ++depth;
        } else if (c == '[' || c == '{') {
          if (depth == 0) {
            if (c == '[') open = at - 1;
            break;
          }
          --depth;
        }
      }
    }
    if (open == npos) return AddressContext::ScriptValue;
    listOpen = open;
    size_t at = open;
    while (at > 0 && isSpace(t_[at - 1])) --at;
    if (at > 0 && (t_[at - 1] == ':' || t_[at - 1] == '=') && isPictureKey(keyBefore(t_, at - 1)))
      return AddressContext::ScriptPictureList;
    return AddressContext::ScriptValue;
  }

  std::string_view t_;
  std::string_view relativeScheme_;
  Text buffer_;
  size_t slashAnchor_;  // the next anchor of each kind, found ahead of need
  size_t unicodeAnchor_;
  bool haveLast_ = false;  // the address found last: where it ended, where it stood
  size_t lastEnd_ = 0;
  AddressContext lastContext_ = AddressContext::Plain;
  size_t lastListOpen_ = npos;
};

bool isHttpAddress(std::string_view address) {
  return startsWithNoCase(address, 0, "http://") || startsWithNoCase(address, 0, "https://");
}

// The scheme a protocol-relative address takes in this document.
std::string_view relativeSchemeOf(std::string_view documentAddress) {
  return startsWithNoCase(documentAddress, 0, "http://") ? "http:" : "https:";
}

// A reference a sheet may give relative to itself: plain printable ASCII, no scheme, not
// protocol-relative and not a fragment alone.
bool isRelativeReference(std::string_view ref) {
  if (ref.empty() || ref.front() == '#' || ref.substr(0, 2) == "//") return false;
  for (char c : ref)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
        std::string_view("\"'<>\\`{}|^").find(c) != npos)
      return false;
  const size_t colon = ref.find(':');
  return colon == npos || colon > ref.find_first_of("/?#");
}

// "/a/b/../c/./d" as "/a/c/d", the way an address's path is read.
std::string removeDotSegments(std::string_view path) {
  std::string in(path), out;
  const auto dropLastSegment = [&out] {
    const size_t slash = out.rfind('/');
    out.erase(slash == npos ? 0 : slash);
  };
  while (!in.empty()) {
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

// A relative reference made absolute against an http or https base.
Text resolveReference(std::string_view ref, std::string_view base) {
  ref = ref.substr(0, ref.find('#'));
  const size_t pathStart = std::min(base.find_first_of("/?#", base.find("://") + 3), base.size());
  const std::string_view origin = base.substr(0, pathStart);
  std::string_view basePath =
      base.substr(pathStart, base.find_first_of("?#", pathStart) - pathStart);
  if (basePath.empty()) basePath = "/";
  const size_t queryStart = std::min(ref.find('?'), ref.size());
  const std::string_view refPath = ref.substr(0, queryStart), query = ref.substr(queryStart);
  if (refPath.empty()) return concatText(Text(origin), Text(basePath), Text(query));
  Text path = refPath.front() == '/'
                  ? Text(refPath)
                  : concatText(Text(basePath.substr(0, basePath.rfind('/') + 1)), Text(refPath));
  return concatText(Text(origin), removeDotSegments(path), Text(query));
}

// A url() or image-set() entry written relative to the sheet.
void addRelative(std::string_view sheet, size_t begin, size_t end, std::string_view base,
                 std::vector<FoundAddress>& found) {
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
  if (!isHttpAddress(base)) return found;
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

std::vector<FoundAddress> findAddresses(const Text& text, const Text& documentAddress) {
  return Scanner(text, relativeSchemeOf(documentAddress)).run();
}

std::vector<FoundAddress> findSheetAddresses(const Text& sheet, const Text& sheetAddress) {
  std::vector<FoundAddress> absolute = findAddresses(sheet, sheetAddress);
  const std::vector<FoundAddress> relative = relativeSheetAddresses(sheet, sheetAddress);
  std::vector<FoundAddress> all;
  all.reserve(absolute.size() + relative.size());
  auto a = absolute.begin();
  const auto endOf = [](const FoundAddress& found) { return found.offset + found.length; };
  for (const FoundAddress& r : relative) {
    for (; a != absolute.end() && a->offset < r.offset; ++a) all.push_back(std::move(*a));
    // "url(x,//cdn/y)": bytes an address found already holds are not read twice.
    const bool overlaps = (!all.empty() && endOf(all.back()) > r.offset) ||
                          (a != absolute.end() && a->offset < endOf(r));
    if (!overlaps) all.push_back(r);
  }
  for (; a != absolute.end(); ++a) all.push_back(std::move(*a));
  for (FoundAddress& found : all) found.context = AddressContext::CssUrl;
  return all;
}

}  // namespace taotu
