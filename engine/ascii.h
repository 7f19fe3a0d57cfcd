// ASCII byte tests, case-insensitive searches and script escapes for reading markup and
// script data as bytes: no GBK character starts with a byte in the ASCII range.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace taotu::ascii {

constexpr size_t npos = std::string_view::npos;

constexpr bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isAlnum(char c) {
  return isDigit(c) || isAlpha(c);
}
// White space as HTML and JSON read it: no vertical tab.
constexpr bool isHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
inline size_t skipHtmlSpace(std::string_view text, size_t at) {
  while (at < text.size() && isHtmlSpace(text[at])) ++at;
  return at;
}
constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// lowerWord stands at `at`, letters in any case.
inline bool startsWithNoCase(std::string_view text, size_t at, std::string_view lowerWord) {
  if (at > text.size() || text.size() - at < lowerWord.size()) return false;
  for (size_t i = 0; i < lowerWord.size(); ++i)
    if (lower(text[at + i]) != lowerWord[i]) return false;
  return true;
}

inline bool endsWithAt(std::string_view text, size_t end, std::string_view word) {
  return end >= word.size() && text.substr(end - word.size(), word.size()) == word;
}

// The first lowerWord at or after `from`, letters in any case.
inline size_t findNoCase(std::string_view text, std::string_view lowerWord, size_t from = 0) {
  if (from > text.size()) return npos;
  const auto hit = std::search(text.begin() + from, text.end(), lowerWord.begin(), lowerWord.end(),
                               [](char a, char b) { return lower(a) == b; });
  return hit == text.end() ? npos : static_cast<size_t>(hit - text.begin());
}

inline int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Each "%XX" made the byte it stands for; a "%" without two hex digits stays as it is.
inline std::string percentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = i + 2 < text.size() && text[i] == '%' ? hexValue(text[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexValue(text[i + 2]);
    if (low < 0) {
      decoded += text[i];
      continue;
    }
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// "\uXXXX" at `at`: true with its code unit.
inline bool unicodeUnit(std::string_view text, size_t at, char32_t& unit) {
  if (!startsWithNoCase(text, at, "\\u") || text.size() - at < 6) return false;
  unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return false;
    unit = unit * 16 + static_cast<char32_t>(digit);
  }
  return true;
}

// A script's "\uXXXX" escape at `at`, a surrogate pair taken as one character: its length
// (6 or 12) with the code point, or 0 when there is none or it is half a pair.
inline size_t unicodeEscape(std::string_view text, size_t at, char32_t& codePoint) {
  if (!unicodeUnit(text, at, codePoint) || (codePoint >= 0xDC00 && codePoint <= 0xDFFF)) return 0;
  if (codePoint < 0xD800 || codePoint > 0xDBFF) return 6;
  char32_t low;
  if (!unicodeUnit(text, at + 6, low) || low < 0xDC00 || low > 0xDFFF) return 0;
  codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
  return 12;
}

}  // namespace taotu::ascii
