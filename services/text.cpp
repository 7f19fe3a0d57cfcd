#include "services/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace taotu {
namespace {

// Bytes the character at `at` takes: two for a lead byte with a byte after it, else one.
size_t charWidth(const Text& t, size_t at) {
  return static_cast<unsigned char>(t[at]) >= 0x80 && at + 1 < t.size() ? 2 : 1;
}

// Where the character walk from `at` next meets the needle, or npos. The byte search finds
// candidates fast; the walk then only checks that a candidate starts a character.
size_t nextMatch(const Text& t, size_t at, const Text& needle) {
  for (size_t candidate = t.find(needle, at); candidate != Text::npos;
       candidate = t.find(needle, at)) {
    while (at < candidate) at += charWidth(t, at);
    if (at != candidate) continue;  // the candidate was a character's second byte
    // A lead byte standing last ends the walk before it is compared.
    const bool loneLead = at + 1 == t.size() && static_cast<unsigned char>(t[at]) >= 0x80;
    return loneLead ? Text::npos : at;
  }
  return Text::npos;
}

int clampToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (x <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

}  // namespace

int textLength(const Text& t) {
  return static_cast<int>(t.size());
}

int compareText(const Text& a, const Text& b) {
  const size_t common = std::min(a.size(), b.size());
  int byBytes = std::memcmp(a.data(), b.data(), common);  // memcmp compares unsigned
  if (byBytes != 0) return byBytes < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Text textRight(const Text& t, int n) {
  if (n <= 0) return {};
  if (static_cast<size_t>(n) >= t.size()) return t;
  return t.substr(t.size() - n);
}

int findText(const Text& haystack, const Text& needle) {
  if (needle.empty()) return haystack.empty() ? -1 : 1;
  const size_t at = nextMatch(haystack, 0, needle);
  return at == Text::npos ? -1 : static_cast<int>(at) + 1;
}

Text replaceAll(const Text& source, const Text& search, const Text& replacement) {
  if (source.empty() || search.empty()) return source;
  Text result;
  result.reserve(source.size());
  size_t at = 0;
  for (size_t match = nextMatch(source, 0, search); match != Text::npos;
       match = nextMatch(source, at, search)) {
    result.append(source, at, match - at).append(replacement);
    at = match + search.size();
  }
  return result.append(source, at, Text::npos);
}

TextList splitText(const Text& t, const Text& delimiter) {
  if (t.empty()) return {};
  if (delimiter.empty()) return {t};
  TextList pieces;
  size_t at = 0;
  for (size_t match = nextMatch(t, 0, delimiter); match != Text::npos;
       match = nextMatch(t, at, delimiter)) {
    pieces.push_back(t.substr(at, match - at));
    at = match + delimiter.size();
  }
  if (at < t.size()) pieces.push_back(t.substr(at));
  return pieces;
}

int itemCount(const TextList& list) {
  return static_cast<int>(list.size());
}

Text itemAt(const TextList& list, int i) {
  if (i < 1 || i > itemCount(list)) return {};
  return list[i - 1];
}

Text charFromCode(int code) {
  const char byte = static_cast<char>(code & 0xFF);
  return byte == 0 ? Text{} : Text(1, byte);
}

Text intToText(int i) {
  return std::to_string(i);
}

Text realToText(double x) {
  char written[64];
  std::snprintf(written, sizeof written, "%.13g", x);
  Text t = written;
  // glibc writes at least two exponent digits; the program has always written three.
  const size_t e = t.find('e');
  if (e != Text::npos && t.size() - (e + 2) < 3) t.insert(e + 2, 3 - (t.size() - (e + 2)), '0');
  return t;
}

Text bytesToText(const Bytes& b) {
  return Text(b.begin(), std::find(b.begin(), b.end(), '\0'));
}

Bytes textToBytes(const Text& t) {
  return Bytes(t.begin(), t.end());
}

int floorToInt(double x) {
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  if (std::fabs(fraction) > 0.999999999999) x = whole + (fraction > 0 ? 1.0 : -1.0);
  return clampToInt(std::floor(x));
}

double realModulo(double a, double b) {
  return a - b * std::trunc(a / b);
}

int realToInt(double x) {
  return clampToInt(std::trunc(x));
}

std::string percentEscaped(const std::string& bytes, bool (*escape)(unsigned char byte)) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (escape(byte)) {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace taotu
