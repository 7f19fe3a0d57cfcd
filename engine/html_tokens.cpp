/*
 * Cuts an HTML text into tokens byte by byte. walkHtml finds each "<" and decides what follows: a
 * tag, whose name and attribute offsets readTag fills in; a comment, doctype or bogus comment,
 * whose ends come from commentEnd or pastGreater; or plain text. After a start tag that
 * holdsRawText accepts, the next pass takes everything up to rawTextEnd as one raw-text token. All
 * offsets index the original text.
 */
#include "engine/html_tokens.h"

#include "engine/ascii.h"

namespace taotu {
namespace {

using namespace ascii;

constexpr size_t kEnd = npos;

bool endsName(char c) {
  return isHtmlSpace(c) || c == '/' || c == '>';
}

// Where the tag whose name begins at `nameBegin` ends, its name and attributes filled in;
// kEnd when the text ends inside it.
size_t readTag(std::string_view text, size_t nameBegin, HtmlToken& token) {
  const size_t n = text.size();
  size_t at = nameBegin;
  while (at < n && !endsName(text[at])) ++at;
  // For an end tag, nameBegin is just past "</", so the name holds no slash.
  token.name = lowerName(text.substr(nameBegin, at - nameBegin));
  token.nameEnd = at;
  while (true) {
    HtmlAttribute attribute{};
    attribute.begin = at;
    while (at < n && (isHtmlSpace(text[at]) || text[at] == '/')) ++at;
    // The text ends inside the tag; walkHtml then emits everything from "<" on as kUnfinished.
    if (at >= n) return kEnd;
    if (text[at] == '>') return at + 1;
    // A name may begin with any byte, "=" too; quotes and "<" belong to it.
    attribute.nameBegin = at++;
    while (at < n && !endsName(text[at]) && text[at] != '=') ++at;
    // With no "=", the value is empty at nameEnd and `at` stays there, so the blanks after the
    // name begin the next attribute.
    attribute.nameEnd = attribute.valueBegin = attribute.valueEnd = at;
    size_t equals = skipHtmlSpace(text, at);
    if (equals < n && text[equals] == '=') {
      size_t value = skipHtmlSpace(text, equals + 1);
      if (value >= n) return kEnd;
      if (text[value] == '"' || text[value] == '\'') {
        // A quoted value runs to the next matching quote, with no escapes; an unclosed quote
        // leaves the tag unfinished.
        const size_t close = text.find(text[value], value + 1);
        if (close == npos) return kEnd;
        attribute.valueBegin = value + 1;
        attribute.valueEnd = close;
        at = close + 1;
      } else {
        at = value;
        while (at < n && !isHtmlSpace(text[at]) && text[at] != '>') ++at;
        if (at >= n) return kEnd;
        attribute.valueBegin = value;
        attribute.valueEnd = at;
      }
    }
    attribute.end = at;
    token.attributes.push_back(attribute);
  }
}

// Where a comment whose "<!--" ends at `from` ends.
size_t commentEnd(std::string_view text, size_t from) {
  // "<!-->" and "<!--->" end immediately, as a browser ends them.
  if (from < text.size() && text[from] == '>') return from + 1;
  if (text.substr(from, 2) == "->") return from + 2;
  const size_t plain = text.find("-->", from);
  const size_t bang = text.find("--!>", from);
  // An unclosed comment runs to the end of the text.
  if (plain == npos && bang == npos) return text.size();
  return plain < bang ? plain + 3 : bang + 4;
}

size_t pastGreater(std::string_view text, size_t from) {
  const size_t gt = text.find('>', from);
  return gt == npos ? text.size() : gt + 1;
}

// Where the raw text held by `name` ends: at its end tag ("</name" and a blank, "/" or ">").
size_t rawTextEnd(std::string_view text, std::string_view name, size_t from) {
  if (name == "plaintext") return text.size();
  for (size_t close = text.find("</", from); close != npos; close = text.find("</", close + 1)) {
    const size_t after = close + 2 + name.size();
    // The name must be followed by a blank, "/" or ">": "</scripts" does not end a script, and
    // neither does a "</script" that ends the text.
    if (startsWithNoCase(text, close + 2, name) && after < text.size() && endsName(text[after]))
      return close;
  }
  return text.size();
}

}  // namespace

std::string lowerName(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = lower(c);
  return lowered;
}

bool holdsRawText(std::string_view name) {
  for (std::string_view raw : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                               "noframes", "noscript", "plaintext"})
    if (name == raw) return true;
  return false;
}

void walkHtml(std::string_view text, const std::function<void(const HtmlToken&)>& visit) {
  const size_t n = text.size();
  std::string rawElement;
  size_t at = 0;
  const auto emit = [&](HtmlTokenKind kind, size_t begin, size_t end) {
    HtmlToken token{kind, begin, end, {}, 0, {}};
    visit(token);
  };
  while (at < n) {
    // rawElement is set only by the start tag just visited, so this branch runs once per raw-text
    // element.
    if (!rawElement.empty()) {
      const size_t close = rawTextEnd(text, rawElement, at);
      // An element with nothing inside yields no raw-text token.
      if (close > at) emit(HtmlTokenKind::kRawText, at, close);
      rawElement.clear();
      at = close;
      continue;
    }
    const size_t lt = text.find('<', at);
    if (lt != at) {
      emit(HtmlTokenKind::kText, at, lt == npos ? n : lt);
      if (lt == npos) break;
    }
    at = lt;
    const char next = lt + 1 < n ? text[lt + 1] : '\0';
    // "</" followed by a letter is an end tag; "</1…" falls through to a bogus comment.
    const bool endTag = next == '/' && lt + 2 < n && isAlpha(text[lt + 2]);
    if (isAlpha(next) || endTag) {
      HtmlToken token{endTag ? HtmlTokenKind::kEndTag : HtmlTokenKind::kStartTag, lt, 0, {}, 0, {}};
      const size_t end = readTag(text, lt + (endTag ? 2 : 1), token);
      if (end == kEnd) {
        emit(HtmlTokenKind::kUnfinished, lt, n);
        break;
      }
      token.end = end;
      visit(token);
      if (!endTag && holdsRawText(token.name)) rawElement = token.name;
      at = end;
    } else if (text.substr(lt, 4) == "<!--") {
      at = commentEnd(text, lt + 4);
      emit(HtmlTokenKind::kComment, lt, at);
    } else if (startsWithNoCase(text, lt, "<!doctype")) {
      at = pastGreater(text, lt);
      emit(HtmlTokenKind::kDoctype, lt, at);
    } else if (next == '!' || next == '?' || (next == '/' && lt + 2 < n)) {
      // "</>" too: a browser drops it, as it ignores a bogus comment.
      at = pastGreater(text, lt + 2);
      emit(HtmlTokenKind::kBogusComment, lt, at);
    } else {
      // Example: "a<" yields "a" and then "<" as text.
      at = lt + (next == '/' ? 2 : 1);  // "<" before anything else, or "</" at the end
      emit(HtmlTokenKind::kText, lt, at);
    }
  }
}

}  // namespace taotu
