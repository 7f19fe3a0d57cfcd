// An HTML text cut into the tokens a browser's tokenizer makes of it: text, tags with their
// attributes, comments, doctypes and what a raw-text element (script, style, title…) holds.
// Byte by byte: every delimiter is ASCII, below the bytes a GBK character continues with.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace taotu {

struct HtmlAttribute {
  size_t begin;  // where the blanks or slashes before its name begin
  size_t nameBegin;
  size_t nameEnd;
  size_t valueBegin;  // without quotes; both nameEnd when it has no value
  size_t valueEnd;
  size_t end;  // after its value and closing quote
};

enum class HtmlTokenKind {
  kText,
  kRawText,  // what a raw-text or RCDATA element holds
  kStartTag,
  kEndTag,
  kComment,       // <!-- … -->, ended as a browser ends it (<!-->, --!>, the end of the text)
  kBogusComment,  // <!…>, <?…>, </…> not followed by a letter
  kDoctype,
  kUnfinished,  // a tag the text ends in: a browser drops it
};

struct HtmlToken {
  HtmlTokenKind kind;
  size_t begin;
  size_t end;
  std::string name;  // tags: lower case
  size_t nameEnd = 0;
  std::vector<HtmlAttribute> attributes;
};

// Hands each token to visit in order; together they cover the text.
void walkHtml(std::string_view html, const std::function<void(const HtmlToken&)>& visit);

// Whether a browser reads what follows this start tag as text up to its end tag (script,
// style, textarea, title, xmp, iframe, noembed, noframes, noscript; plaintext to the end).
bool holdsRawText(std::string_view lowerName);

std::string lowerName(std::string_view name);

}  // namespace taotu
