/*
 * Scans HTML bytes for start tags. findTag walks from each "<", skips comments, and takes a tag
 * name of letters, digits and hyphens. readAttributes then collects name and value views into the
 * text and moves past the ">". The one MarkupTag handed to visit is cleared and refilled for the
 * next tag, so its attribute list holds only during that call. After a script or style tag the
 * walk jumps to the matching end tag, so their contents yield no tags. attributeOf and hasWord
 * compare names without regard to case through nameIs.
 */
#include "engine/markup.h"

#include <algorithm>

#include "engine/ascii.h"

namespace taotu {
namespace {

using View = std::string_view;
using ascii::findNoCase;
using ascii::isHtmlSpace;
using ascii::lower;
using ascii::skipHtmlSpace;

bool isNameChar(char c) {
  return ascii::isAlnum(c) || c == '-';
}

// Reads the attributes of a tag from `at` (just after its name) up to its ">", and leaves
// `at` after the tag.
void readAttributes(View html, size_t& at, std::vector<MarkupAttribute>& attributes) {
  while (at < html.size() && html[at] != '>') {
    if (isHtmlSpace(html[at]) || html[at] == '/') {
      ++at;
      continue;
    }
    const size_t nameStart = at;
    while (at < html.size() && !isHtmlSpace(html[at]) && html[at] != '=' && html[at] != '>' &&
           html[at] != '/')
      ++at;
    // A "=" with no name before it (as in a="1" ="2") is stepped over, so the loop still advances.
    if (at == nameStart) {  // a stray "="
      ++at;
      continue;
    }
    MarkupAttribute attribute{html.substr(nameStart, at - nameStart), {}};
    const size_t equals = skipHtmlSpace(html, at);
    if (equals < html.size() && html[equals] == '=') {
      at = skipHtmlSpace(html, equals + 1);
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        // Without a closing quote the value runs to the end of the text, and the walk stops there.
        const size_t end = std::min(html.find(html[at], at + 1), html.size());
        attribute.value = html.substr(at + 1, end - at - 1);
        at = std::min(end + 1, html.size());
      } else {
        const size_t start = at;
        while (at < html.size() && !isHtmlSpace(html[at]) && html[at] != '>') ++at;
        attribute.value = html.substr(start, at - start);
      }
    }
    attributes.push_back(attribute);
  }
  // Steps past the ">"; when the text ends first, at stays at its size.
  if (at < html.size()) ++at;
}

}  // namespace

bool nameIs(View name, View expected) {
  return name.size() == expected.size() &&
         std::equal(name.begin(), name.end(), expected.begin(),
                    [](char a, char b) { return lower(a) == lower(b); });
}

bool findTag(View html, const std::function<bool(const MarkupTag&)>& visit) {
  MarkupTag tag;
  for (size_t at = html.find('<'); at != View::npos; at = html.find('<', at)) {
    if (html.substr(at).starts_with("<!--")) {
      const size_t end = html.find("-->", at + 4);
      if (end == View::npos) break;
      at = end + 3;
      continue;
    }
    size_t nameEnd = at + 1;
    while (nameEnd < html.size() && isNameChar(html[nameEnd])) ++nameEnd;
    // Such a "<" is passed over one byte on, so "</p>" or "<!DOCTYPE" yields no tag.
    if (nameEnd == at + 1) {  // an end tag, a declaration, or a "<" in text
      ++at;
      continue;
    }
    tag.name = html.substr(at + 1, nameEnd - at - 1);
    tag.attributes.clear();
    at = nameEnd;
    readAttributes(html, at, tag.attributes);
    if (visit(tag)) return true;
    const bool script = nameIs(tag.name, "script");
    if (script || nameIs(tag.name, "style")) {
      const size_t close = findNoCase(html, script ? "</script" : "</style", at);
      if (close == View::npos) break;
      // close + 2 points into the end tag's name, so the next "<" search resumes beyond it;
      // without an end tag, nothing after the script or style is visited.
      at = close + 2;
    }
  }
  return false;
}

View attributeOf(const MarkupTag& tag, View name) {
  for (const MarkupAttribute& attribute : tag.attributes)
    if (nameIs(attribute.name, name)) return attribute.value;
  return {};
}

bool hasWord(View value, View word) {
  for (size_t at = skipHtmlSpace(value, 0); at < value.size(); at = skipHtmlSpace(value, at)) {
    size_t end = at;
    while (end < value.size() && !isHtmlSpace(value[end])) ++end;
    if (nameIs(value.substr(at, end - at), word)) return true;
    at = end;
  }
  return false;
}

}  // namespace taotu
