// Lossless conversion between Text (GBK bytes, read as GB18030) and UTF-8, used only at the
// edges: the window, the terminal and file names. Bytes that do not decode travel as the
// reserved code points U+F780..U+F7FF and come back as the same bytes.
#pragma once

#include <string>

#include "services/text.h"

namespace taotu {

// Every Text comes back byte for byte from utf8ToText(textToUtf8(t)).
std::string textToUtf8(const Text& t);
// Every valid UTF-8 string comes back from textToUtf8(utf8ToText(s)).
Text utf8ToText(const std::string& utf8);

}  // namespace taotu
