#include "services/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace taotu {
namespace {

// Bytes the character at `at` takes: two for a lead byte with a byte after it, else one.
// A lead byte standing last ends the walk, so it reports what is left.
size_t charWidth(const Text& t, size_t at) {
  return static_cast<unsigned char>(t[at]) >= 0x80 && at + 1 < t.size() ? 2 : 1;
}

bool lastIsLoneLead(const Text& t, size_t at) {
  return at + 1 == t.size() && static_cast<unsigned char>(t[at]) >= 0x80;
}

bool matchesAt(const Text& t, size_t at, const Text& needle) {
  return t.compare(at, needle.size(), needle) == 0;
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

int textLength(const Text& t) { return static_cast<int>(t.size()); }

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
  for (size_t at = 0; at + needle.size() <= haystack.size(); at += charWidth(haystack, at)) {
    if (lastIsLoneLead(haystack, at)) break;
    if (matchesAt(haystack, at, needle)) return static_cast<int>(at) + 1;
  }
  return -1;
}

Text replaceAll(const Text& source, const Text& search, const Text& replacement) {
  if (source.empty() || search.empty()) return source;
  Text result;
  result.reserve(source.size());
  size_t at = 0;
  while (at + search.size() <= source.size() && !lastIsLoneLead(source, at)) {
    if (matchesAt(source, at, search)) {
      result += replacement;
      at += search.size();
    } else {
      const size_t width = charWidth(source, at);
      result.append(source, at, width);
      at += width;
    }
  }
  result.append(source, at, Text::npos);
  return result;
}

TextList splitText(const Text& t, const Text& delimiter) {
  if (t.empty()) return {};
  if (delimiter.empty()) return {t};
  TextList pieces;
  size_t pieceStart = 0;
  size_t at = 0;
  while (at + delimiter.size() <= t.size()) {
    if (lastIsLoneLead(t, at)) break;
    if (matchesAt(t, at, delimiter)) {
      pieces.push_back(t.substr(pieceStart, at - pieceStart));
      at += delimiter.size();
      pieceStart = at;
    } else {
      at += charWidth(t, at);
    }
  }
  if (pieceStart < t.size()) pieces.push_back(t.substr(pieceStart));
  return pieces;
}

int itemCount(const TextList& list) { return static_cast<int>(list.size()); }

Text itemAt(const TextList& list, int i) {
  if (i < 1 || i > itemCount(list)) return {};
  return list[i - 1];
}

Text charFromCode(int code) {
  const char byte = static_cast<char>(code & 0xFF);
  return byte == 0 ? Text{} : Text(1, byte);
}

Text intToText(int i) { return std::to_string(i); }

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

Bytes textToBytes(const Text& t) { return Bytes(t.begin(), t.end()); }

int floorToInt(double x) {
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  if (std::fabs(fraction) > 0.999999999999) x = whole + (fraction > 0 ? 1.0 : -1.0);
  return clampToInt(std::floor(x));
}

double realModulo(double a, double b) { return a - b * std::trunc(a / b); }

int realToInt(double x) { return clampToInt(std::trunc(x)); }

}  // namespace taotu
