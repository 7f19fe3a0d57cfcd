#include "engine/todays/safe_page.h"

#include <algorithm>
#include <vector>

#include "engine/ascii.h"
#include "engine/markup.h"
#include "services/encoding.h"

namespace taotu {
namespace {

using namespace ascii;

bool isNameByte(char c) {
  return isAlnum(c) || c == '_' || c == '$' || c == '-';
}

struct Edit {
  size_t offset;
  size_t length;
  Text with;
};

Text applyEdits(const Text& text, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
  Text out;
  size_t at = 0;
  for (const Edit& edit : edits) {
    out.append(text, at, edit.offset - at);
    out += edit.with;
    at = edit.offset + edit.length;
  }
  out.append(text, at, Text::npos);
  return out;
}

// Where a <script> element whose name ends at `from` ends: after its "</script>", or at the
// text's end when it is never closed.
size_t scriptEnd(std::string_view text, size_t from) {
  for (size_t close = findNoCase(text, "</script", from); close != npos;
       close = findNoCase(text, "</script", close + 8)) {
    const size_t after = close + 8;
    if (after < text.size() && !isSpace(text[after]) && text[after] != '/' && text[after] != '>')
      continue;
    const size_t gt = text.find('>', after);
    return gt == npos ? text.size() : gt + 1;
  }
  return text.size();
}

// The character at `at` of an attribute value as a browser reads it (a character reference
// decoded), and how many bytes it took.
size_t valueCharacter(std::string_view value, size_t at, char32_t& c) {
  c = static_cast<unsigned char>(value[at]);
  if (value[at] != '&') return 1;
  if (startsWithNoCase(value, at, "&#")) {
    const bool hex = startsWithNoCase(value, at, "&#x");
    size_t end = at + (hex ? 3 : 2);
    char32_t code = 0;
    const size_t digitsBegin = end;
    for (; end < value.size() && end - digitsBegin < 8; ++end) {
      const int digit = hex ? hexValue(value[end]) : isDigit(value[end]) ? value[end] - '0' : -1;
      if (digit < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (end == digitsBegin) return 1;
    c = code;
    return end + (end < value.size() && value[end] == ';' ? 1 : 0) - at;
  }
  for (const auto& [name, meaning] : {std::pair<std::string_view, char32_t>{"&colon;", ':'},
                                      {"&tab;", '\t'},
                                      {"&newline;", '\n'}}) {
    if (!startsWithNoCase(value, at, name)) continue;
    c = meaning;
    return name.size();
  }
  return 1;
}

// An attribute value that runs code when followed: a javascript: or vbscript: address as a
// browser reads it (references decoded, tabs and line breaks dropped, leading blanks ignored),
// or a data: document anywhere but in a picture.
bool runsCode(std::string_view value, bool picture) {
  std::string scheme;
  for (size_t at = 0; at < value.size() && scheme.size() < 12;) {
    char32_t c;
    at += valueCharacter(value, at, c);
    if (c == '\t' || c == '\n' || c == '\r' || (c <= 0x20 && scheme.empty())) continue;
    if (c >= 0x80) break;
    scheme += lower(static_cast<char>(c));
    if (c == ':') break;
  }
  return scheme == "javascript:" || scheme == "vbscript:" || (!picture && scheme == "data:");
}

bool isHarmful(std::string_view name, std::string_view value, bool picture) {
  return startsWithNoCase(name, 0, "on") || nameIs(name, "srcdoc") || runsCode(value, picture);
}

// Copies the tag whose "<" is at `lt` and whose name ends at `nameEnd`, read as a browser's
// tokenizer reads it, without its event attributes (on…), srcdoc and addresses that run
// code. Returns where the tag ends.
size_t copyTag(std::string_view text, size_t lt, size_t nameEnd, bool picture, Text& out) {
  out.append(text.substr(lt, nameEnd - lt));
  size_t at = nameEnd;
  while (at < text.size()) {
    size_t name = at;
    while (name < text.size() && (isSpace(text[name]) || text[name] == '/')) ++name;
    if (name == text.size() || text[name] == '>') {
      const size_t end = std::min(name + 1, text.size());
      out.append(text.substr(at, end - at));
      return end;
    }
    size_t nameEnd = name + 1;  // a name may begin with any byte, "=" too
    while (nameEnd < text.size() && !isSpace(text[nameEnd]) && text[nameEnd] != '/' &&
           text[nameEnd] != '>' && text[nameEnd] != '=')
      ++nameEnd;
    size_t end = nameEnd;
    std::string_view value;
    size_t equals = nameEnd;
    while (equals < text.size() && isSpace(text[equals])) ++equals;
    if (equals < text.size() && text[equals] == '=') {
      size_t begin = equals + 1;
      while (begin < text.size() && isSpace(text[begin])) ++begin;
      if (begin < text.size() && (text[begin] == '"' || text[begin] == '\'')) {
        const size_t close = text.find(text[begin], begin + 1);
        end = close == npos ? text.size() : close + 1;
        value = text.substr(begin + 1, (close == npos ? text.size() : close) - begin - 1);
      } else {
        end = begin;
        while (end < text.size() && !isSpace(text[end]) && text[end] != '>') ++end;
        value = text.substr(begin, end - begin);
      }
    }
    // A dropped attribute takes the blank before it along.
    if (!isHarmful(text.substr(name, nameEnd - name), value, picture))
      out.append(text.substr(at, end - at));
    at = end;
  }
  return text.size();
}

}  // namespace

Text completePage(const Text& body) {
  const size_t html = findNoCase(body, "<html");
  if (html == npos) {
    return concatText(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gb18030\">\n<title>宝贝描述</title>\n"
        "</head>\n<body>\n",
        body, "\n</body>\n</html>\n");
  }
  std::vector<Edit> edits;
  for (size_t meta = findNoCase(body, "<meta"); meta != npos;
       meta = findNoCase(body, "<meta", meta + 5)) {
    const size_t end = std::min(body.find('>', meta), body.size());
    const size_t name = findNoCase(std::string_view(body).substr(0, end), "charset", meta);
    if (name == npos) continue;
    size_t label = name + 7;
    while (label < end && (isSpace(body[label]) || body[label] == '=' || body[label] == '"' ||
                           body[label] == '\''))
      ++label;
    size_t labelEnd = label;
    while (labelEnd < end && isNameByte(body[labelEnd])) ++labelEnd;
    edits.push_back({label, labelEnd - label, "gb18030"});
  }
  if (edits.empty()) {
    const size_t head = findNoCase(body, "<head");
    const size_t after = body.find('>', head == npos ? html : head);
    edits.push_back({after == npos ? body.size() : after + 1, 0, "\n<meta charset=\"gb18030\">"});
  }
  return applyEdits(body, std::move(edits));
}

Text withoutScripts(const Text& html) {
  const std::string_view text(html);
  Text out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lt = text.find('<', at);
    if (lt == npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, lt - at));
    const bool closing = lt + 1 < text.size() && text[lt + 1] == '/';
    const size_t nameBegin = lt + (closing ? 2 : 1);
    if (nameBegin >= text.size() || !isAlpha(text[nameBegin])) {
      out += '<';
      at = lt + 1;
      continue;
    }
    const size_t nameEnd = std::min(text.find_first_of(" \t\n\r\f/>", nameBegin), text.size());
    const std::string_view name = text.substr(nameBegin, nameEnd - nameBegin);
    if (closing || !nameIs(name, "script")) {
      at = copyTag(text, lt, nameEnd, nameIs(name, "img") || nameIs(name, "source"), out);
      continue;
    }
    at = scriptEnd(text, nameEnd);
    // What stood before the element must not open a tag with what follows it.
    if (out.ends_with("<")) {
      out.replace(out.size() - 1, 1, "&lt;");
    } else if (out.ends_with("</")) {
      out.replace(out.size() - 2, 1, "&lt;");
    }
  }
  return out;
}

}  // namespace taotu
