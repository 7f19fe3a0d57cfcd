// Text and Bytes, the value types the whole program is written on, and the byte-exact
// operations over them. Searching operations walk GBK text by characters, not bytes.
#pragma once

#include <string>
#include <vector>

namespace taotu {

// Code-page-936 (GBK) bytes without a zero byte. Positions are 1-based; -1 means "not found".
using Text = std::string;
// Bytes of any value: HTTP bodies and file contents.
using Bytes = std::vector<char>;
// The pieces made by splitText, read with itemCount and itemAt.
using TextList = std::vector<Text>;

int textLength(const Text& t);
// 0 when equal; otherwise the sign of the first differing byte, compared unsigned.
int compareText(const Text& a, const Text& b);
template <class... More>
Text concatText(const Text& first, const More&... more) {
  Text joined = first;
  (joined.append(more), ...);
  return joined;
}
// The last n bytes of t, counted in bytes (characters play no part).
Text textRight(const Text& t, int n);

// The three operations below try a match only where a character starts: a byte of 0x80
// or above takes the byte after it along, so a needle is never found inside a character.
int findText(const Text& haystack, const Text& needle);
Text replaceAll(const Text& source, const Text& search, const Text& replacement = {});
// No empty last piece: "a/" gives {a}, "a//b" gives {a, "", b}, "/" gives {""}.
TextList splitText(const Text& t, const Text& delimiter);

int itemCount(const TextList& list);
// Element i (1-based), or the empty text outside 1..itemCount.
Text itemAt(const TextList& list, int i);

// A one-byte text of the low 8 bits of code; empty when they are 0.
Text charFromCode(int code);
Text intToText(int i);
// "%.13g" with an exponent of at least three digits: 1e13 gives "1e+013".
Text realToText(double x);
// The bytes before the first zero byte.
Text bytesToText(const Bytes& b);
Bytes textToBytes(const Text& t);
// floor(x), except that a fraction beyond twelve nines counts as the next whole number.
int floorToInt(double x);
// a - b * trunc(a / b): the sign of a, a magnitude below b.
double realModulo(double a, double b);
// x truncated toward zero, held to the 32-bit range.
int realToInt(double x);

// The bytes with each byte that `escape` picks written as "%XX" (upper-case hex), the others
// as they stand: for an address on the wire, in a log or on a terminal.
std::string percentEscaped(const std::string& bytes, bool (*escape)(unsigned char byte));

}  // namespace taotu
