// Walks the start tags of an HTML text with their attributes, as written, passing over what
// scripts, styles and comments hold: to a browser that is text, not elements.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace taotu {

struct MarkupAttribute {
  std::string_view name;
  std::string_view value;  // as written: quotes removed, character references left alone
};

struct MarkupTag {
  std::string_view name;
  std::vector<MarkupAttribute> attributes;
};

// Hands each start tag to visit, in order, until visit returns true; true when it did.
// Byte by byte: GBK and UTF-8 texts alike, since every delimiter is below 0x40.
bool findTag(std::string_view html, const std::function<bool(const MarkupTag&)>& visit);

// Names are compared without regard to letter case.
bool nameIs(std::string_view name, std::string_view expected);
// The value of the first attribute of that name; empty when the tag has none.
std::string_view attributeOf(const MarkupTag& tag, std::string_view name);
// The attribute's value holds the word among its space-separated words (rel, class).
bool hasWord(std::string_view value, std::string_view word);

}  // namespace taotu
