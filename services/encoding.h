// Lossless conversion between Text (GBK bytes, read as GB18030) and UTF-8, used only at the
// edges: the window, the terminal and file names. Bytes that do not decode travel as the
// reserved code points U+F780..U+F7FF and come back as the same bytes. The way in is exact
// as well: such a code point becomes its byte where that byte would stand alone, and the
// reserved form FE 39 <byte> 30 where it would start a character with what follows; the 24
// private-use code points glibc's GB18030 cannot write take four-byte forms of their own.
#pragma once

#include <string>

#include "services/text.h"

namespace taotu {

// Well-formed UTF-8, and every Text comes back byte for byte from utf8ToText(textToUtf8(t)).
std::string textToUtf8(const Text& t);
// Every valid UTF-8 string without a zero comes back from textToUtf8(utf8ToText(s)). A byte
// that is not UTF-8 is kept as it is; the text ends at a zero.
Text utf8ToText(const std::string& utf8);
// The UTF-8 bytes of one code point.
std::string codePointToUtf8(char32_t c);

}  // namespace taotu
