/*
 * Reads backward from a position in markup or script data to tell what an address stands under:
 * the quote before it, the key before a ":" or "=", or the attribute or CSS function name before
 * "=" or "(". Every backward walk is bounded, names by kLongestName bytes and searches for an
 * enclosing "{" or "[" by kReach bytes. keyPath chains these, reading each key with keyBefore and
 * climbing with enclosingOpen to the record that holds it.
 */
#include "engine/todays/script_keys.h"

#include "engine/ascii.h"

namespace taotu {

using namespace ascii;

namespace {

// How long a key or an attribute name may be.
constexpr size_t kLongestName = 64;
// How far back a walk over script data looks for the record or list a value stands in.
constexpr size_t kReach = 4096;

// The name that ends at `end`, made of member bytes.
std::string_view nameBefore(std::string_view t, size_t end, bool (*member)(char)) {
  // Stops at a non-member byte, the text's start or kLongestName bytes, so a longer name yields
  // only its last 64 bytes.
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

bool isCssNameByte(char c) {
  return isAlpha(c) || c == '-';
}

// The "{" or "[" that opens the record or list holding `at`, or npos.
size_t enclosingOpen(std::string_view t, size_t at) {
  // From "b" in {"a":[1],"b":…, the "]" raises the depth and "[" lowers it again, so the "{" is
  // returned; nothing found within kReach bytes gives npos.
  const size_t floor = at > kReach ? at - kReach : 0;
  int depth = 0;
  for (; at > floor; --at) {
    const char c = t[at - 1];
    if (c == '}' || c == ']') {
      ++depth;
    } else if (c == '{' || c == '[') {
      if (depth == 0) return at - 1;
      --depth;
    }
  }
  return npos;
}

}  // namespace

// References are tried first, then a backslash and quote (length 2), then a bare " or ' (length
// 1).
size_t quoteBefore(std::string_view t, size_t end) {
  for (std::string_view reference : {"&quot;", "&#34;", "&#x22;", "&apos;", "&#39;", "&#x27;"})
    if (end >= reference.size() && startsWithNoCase(t, end - reference.size(), reference))
      return reference.size();
  if (endsWithAt(t, end, "\\\"")) return 2;
  return end >= 1 && (t[end - 1] == '"' || t[end - 1] == '\'') ? 1 : 0;
}

// A quoted key runs back to the next quote in any form; a bare key is letters, digits, "_" and
// "$". Example: "price" : 5 with the separator at ":" gives price.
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

// ";1:2" already passes; a trailing ";" is not required.
bool isPropertyPathKey(std::string_view key) {
  if (key.size() < 4 || key.front() != ';' || key.find(':') == npos) return false;
  for (char c : key)
    if (!isDigit(c) && c != ':' && c != ';') return false;
  return true;
}

bool isPictureKey(std::string_view key) {
  for (std::string_view name :
       {"auctionImages", "images", "propertyPics", "offerImgList", "image", "imageUrl", "pic"})
    if (key == name) return true;
  return isPropertyPathKey(key);
}

// poster and the listed lazy-load names are matched whole and case-blind; any other name is a
// plain Attribute.
AddressContext attributeContext(std::string_view t, size_t equals) {
  size_t end = equals;
  while (end > 0 && isSpace(t[end - 1])) --end;
  const std::string_view name = nameBefore(t, end, isAttributeNameByte);
  if (equalsNoCase(name, "poster")) return AddressContext::Poster;
  for (std::string_view lazy : {"data-src", "data-original", "original", "lazy-src"})
    if (equalsNoCase(name, lazy)) return AddressContext::LazyAttribute;
  // Every lazy loader names its own: data-lazy, data-ks-lazyload, data-lazyload-src …
  if (startsWithNoCase(name, 0, "data-") && findNoCase(name, "lazy") != npos)
    return AddressContext::LazyAttribute;
  return AddressContext::Attribute;
}

bool isUrlFunction(std::string_view t, size_t paren) {
  return equalsNoCase(nameBefore(t, paren, isCssNameByte), "url");
}
bool isImageSetFunction(std::string_view t, size_t paren) {
  const std::string_view name = nameBefore(t, paren, isCssNameByte);
  return name.size() >= 9 && startsWithNoCase(name, name.size() - 9, "image-set");
}

// Trace "a":{"b":["x"]} from x: the quote is stepped over, "[" is passed, ":" gives b,
// enclosingOpen from b lands on "{", ":" before it gives a, and no bracket encloses a, so the
// result is b, a.
std::vector<std::string_view> keyPath(std::string_view t, size_t start, size_t levels) {
  std::vector<std::string_view> keys;
  size_t at = start - quoteBefore(t, start);
  while (keys.size() < levels) {
    while (at > 0 && isSpace(t[at - 1])) --at;
    if (at == 0) break;
    const char c = t[at - 1];
    if (c == ':' || c == '=') {
      const std::string_view key = keyBefore(t, at - 1);
      if (key.empty()) break;
      keys.push_back(key);
      // On to the record that holds the key.
      at = enclosingOpen(t, static_cast<size_t>(key.data() - t.data()));
      // A key whose holder is a list, or that has no holder in reach, ends the walk.
      if (at == npos || t[at] != '{') break;
    } else if (c == '[') {
      at -= 1;  // the list stands where its values do
    } else if (c == ',') {
      // A value after a comma climbs to the list holding it; a comma inside a record ends the
      // walk.
      at = enclosingOpen(t, at - 1);
      if (at == npos || t[at] != '[') break;
    } else {
      break;
    }
  }
  return keys;
}

}  // namespace taotu
