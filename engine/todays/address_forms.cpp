#include "engine/todays/address_forms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "engine/ascii.h"
#include "engine/todays/script_keys.h"
#include "services/encoding.h"

namespace taotu {
namespace {

using namespace ascii;

// No picture's address is longer; a hostile page gets no more than this per address.
constexpr size_t kLongestAddress = 8192;
// How far back the walks over script data look for the list an address stands in.
constexpr size_t kReach = 4096;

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
  out += percentEscaped(codePointToUtf8(c), [](unsigned char) { return true; });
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

// The scheme a protocol-relative address takes in this document.
std::string_view relativeSchemeOf(std::string_view documentAddress) {
  return startsWithNoCase(documentAddress, 0, "http://") ? "http:" : "https:";
}

}  // namespace

std::vector<FoundAddress> findAddresses(const Text& text, const Text& documentAddress) {
  return Scanner(text, relativeSchemeOf(documentAddress)).run();
}

}  // namespace taotu
