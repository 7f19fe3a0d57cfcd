// An attribute's value as a browser reads it: the character references that stand for ASCII
// characters decoded, everything else as written.
#pragma once

#include <string>
#include <string_view>

namespace taotu {

// A reference to any other character (and one to U+0000) stays as written: what is read
// from values (schemes, style text) is all ASCII.
std::string readAttribute(std::string_view written);

}  // namespace taotu
