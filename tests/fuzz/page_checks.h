// What a written "详情.html" must hold, read by the fuzz targets' own browser tokenizer and a
// style reader of their own: nothing that runs code, and nothing that reaches outside the item
// folder but pictures and links. Shared by the fuzz targets and the tests of public vectors;
// no code shared with the engine.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/browser_tokens.h"

namespace taotu::fuzz {

namespace checks {

inline std::string squeezed(const std::string& value) {
  std::string out;
  for (char c : value)
    if (static_cast<unsigned char>(c) > 0x20) out += detail::lowered(c);
  return out;
}

inline bool runsCode(std::string value, bool picture) {
  value.erase(value.begin(), std::find_if(value.begin(), value.end(), [](char c) {
                return static_cast<unsigned char>(c) > 0x20;
              }));
  std::erase_if(value, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  for (char& c : value) c = detail::lowered(c);
  return value.starts_with("javascript:") || value.starts_with("vbscript:") ||
         (!picture && value.starts_with("data:"));
}

// An address that a browser opening the page from its folder would fetch or open outside the
// item folder (one folder up from the page's), other than over http(s) or as a data: picture.
inline bool leavesFolder(const std::string& value, bool styleText) {
  // As a URL parser reads it: controls and blanks at either end go, tabs and line breaks
  // anywhere; any other control inside makes it a relative path.
  std::string a;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') a += detail::lowered(c);
  a.erase(a.begin(), std::find_if(a.begin(), a.end(),
                                  [](char c) { return static_cast<unsigned char>(c) > 0x20; }));
  while (!a.empty() && static_cast<unsigned char>(a.back()) <= 0x20) a.pop_back();
  if (a.empty() || a[0] == '#') return false;
  if (a[0] == '/' || a[0] == '\\') return true;
  if (a.starts_with("file:") || a.starts_with("javascript:") || a.starts_with("vbscript:"))
    return true;
  if (a.starts_with("data:"))
    return styleText && (!a.starts_with("data:image/") || a.starts_with("data:image/svg"));
  int depth = 0;
  std::string segment;
  for (char c : a.substr(0, a.find_first_of("?#")) + "/") {
    if (c != '/' && c != '\\') {
      segment += c;
      continue;
    }
    if (segment == ".." || segment == "%2e%2e" || segment == ".%2e" || segment == "%2e.") --depth;
    if (depth < -1) return true;
    segment.clear();
  }
  return false;
}

// A character of a CSS name: a zero byte too, which CSS reads as U+FFFD.
inline bool nameCharacter(char c) {
  return detail::letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '\0' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A scheme before the first "/", "?" or "#": a letter, then letters, digits, "+", "-", ".".
inline bool hasScheme(const std::string& a) {
  const size_t colon = a.find(':');
  if (colon == std::string::npos || colon == 0 || colon > a.find_first_of("/?#") ||
      !detail::letter(a[0]))
    return false;
  for (size_t i = 1; i < colon; ++i)
    if (!detail::letter(a[i]) && !(a[i] >= '0' && a[i] <= '9') && a[i] != '+' && a[i] != '-' &&
        a[i] != '.')
      return false;
  return true;
}

// Style text decoded as CSS reads it (escapes, comments), byte by byte: the strings it holds
// and what stands outside them, lower-cased, with a 0x01 where each string stood, a blank
// where a comment did, and an escaped blank or non-ASCII character as 0x80, a character of a
// name. What an unquoted url( … ) holds up to its ")" is one of the strings.
struct StyleText {
  std::string outside;
  std::vector<std::string> strings;
};

inline StyleText readStyle(const std::string& css) {
  StyleText read;
  const auto hex = [](char c) {
    c = detail::lowered(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  const auto escape = [&](size_t& i, std::string& out) {  // at the "\"
    ++i;
    if (i >= css.size()) return;
    if (hex(css[i]) < 0) {
      out += css[i++];
      return;
    }
    unsigned long code = 0;
    for (int n = 0; n < 6 && i < css.size() && hex(css[i]) >= 0; ++n)
      code = code * 16 + hex(css[i++]);
    if (i < css.size() && (css[i] == ' ' || css[i] == '\t' || css[i] == '\n')) ++i;
    out += code > 0x20 && code < 0x80 ? detail::lowered(static_cast<char>(code)) : '\x80';
  };

  for (size_t i = 0; i < css.size();) {
    const std::string& o = read.outside;
    const bool afterUrl = o.size() >= 4 && o.compare(o.size() - 4, 4, "url(") == 0 &&
                          (o.size() == 4 || !nameCharacter(o[o.size() - 5]));
    size_t first = i;
    while (first < css.size() && (css[first] == ' ' || css[first] == '\t' || css[first] == '\n'))
      ++first;
    if (afterUrl && first < css.size() && css[first] != '"' && css[first] != '\'') {
      // Its address, kept as a string is: what it holds is no markup of the style's.
      std::string address;
      while (i < css.size() && css[i] != ')') {
        if (css[i] == '\\') {
          escape(i, address);
        } else {
          address += css[i++];
        }
      }
      read.strings.push_back(address);
      read.outside += '\x01';
      if (i < css.size()) read.outside += css[i++];
    } else if (css.compare(i, 2, "/*") == 0) {
      const size_t end = css.find("*/", i + 2);
      i = end == std::string::npos ? css.size() : end + 2;
      read.outside += ' ';
    } else if (css[i] == '"' || css[i] == '\'') {
      const char quote = css[i++];
      std::string s;
      while (i < css.size() && css[i] != quote && css[i] != '\n' && css[i] != '\r' &&
             css[i] != '\f') {
        if (css[i] == '\\' && i + 1 < css.size() &&
            (css[i + 1] == '\n' || css[i + 1] == '\r' || css[i + 1] == '\f')) {
          i += 2;
        } else if (css[i] == '\\') {
          escape(i, s);
        } else {
          s += css[i++];
        }
      }
      if (i < css.size() && css[i] == quote) ++i;
      read.strings.push_back(s);
      read.outside += '\x01';
    } else if (css[i] == '\\' && i + 1 < css.size() && css[i + 1] != '\n') {
      escape(i, read.outside);
    } else {
      // 0x01 stands for a string: a 0x01 of the text's own is no string.
      read.outside += css[i] == '\x01' ? '\x7F' : detail::lowered(css[i]);
      ++i;
    }
  }
  return read;
}

inline bool picturePath(const std::string& a) {
  const std::string path = a.substr(0, a.find_first_of("?#"));
  const std::string last = path.substr(path.find_last_of('/') + 1);
  for (const char* kind : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".avif"})
    if (last.find(kind) != std::string::npos) return true;
  return false;
}

// Empty when the style text reaches nothing it should not; else what it reaches.
inline std::string styleFault(const std::string& css) {
  const StyleText read = readStyle(css);
  for (const std::string& s : read.strings) {
    const std::string q = squeezed(s);
    for (const char* scheme : {"javascript:", "vbscript:", "file:"})
      if (q.find(scheme) != std::string::npos) return "a code or file address in a style's string";
  }
  const std::string& outside = read.outside;
  std::vector<size_t> stringAt;  // where each string stood
  for (size_t i = 0; i < outside.size(); ++i)
    if (outside[i] == '\x01') stringAt.push_back(i);
  const auto skipBlanks = [&](size_t at) {
    while (at < outside.size() && static_cast<unsigned char>(outside[at]) <= 0x20 &&
           outside[at] != '\x01')
      ++at;
    return at;
  };
  const auto stringAfter = [&](size_t at) -> const std::string* {
    at = skipBlanks(at);
    if (at >= outside.size() || outside[at] != '\x01') return nullptr;
    return &read.strings[std::find(stringAt.begin(), stringAt.end(), at) - stringAt.begin()];
  };
  const auto unquoted = [&](size_t at, const char* ends) {
    at = skipBlanks(at);
    return outside.substr(at, std::min(outside.find_first_of(ends, at), outside.size()) - at);
  };
  for (size_t at = outside.find("@import"); at != std::string::npos;
       at = outside.find("@import", at + 1)) {
    // Its address is the string or url() right after it; with anything else it is no rule.
    size_t address = skipBlanks(at + 7);
    if (outside.compare(address, 4, "url(") == 0) address += 4;
    const std::string* s = stringAfter(address);
    if (!s) continue;
    // Read as an address is (a control inside it is no blank: it makes the address a path).
    std::string target;
    for (char c : *s)
      if (c != '\t' && c != '\n' && c != '\r') target += detail::lowered(c);
    target.erase(target.begin(), std::find_if(target.begin(), target.end(), [](char c) {
                   return static_cast<unsigned char>(c) > 0x20;
                 }));
    if (hasScheme(target) || leavesFolder(target, true))
      return "an @import from outside the folder";
  }
  for (size_t at = outside.find("url("); at != std::string::npos;
       at = outside.find("url(", at + 1)) {
    if (at > 0 && (nameCharacter(outside[at - 1]) || outside[at - 1] == '@')) continue;
    const std::string* s = stringAfter(at + 4);
    const std::string target = squeezed(s ? *s : unquoted(at + 4, ")"));
    if (leavesFolder(target, true)) return "a url() outside the folder";
    if ((target.starts_with("http:") || target.starts_with("https:")) && !picturePath(target))
      return "a url() of another host that is no picture";
  }
  return {};
}

inline bool addressAttribute(const std::string& name) {
  for (const char* a : {"href", "src", "srcset", "poster", "background", "lowsrc", "dynsrc",
                        "action", "formaction", "data", "codebase", "cite", "longdesc", "ping"})
    if (name == a) return true;
  return false;
}

}  // namespace checks

// Empty when the page holds nothing that runs code or reaches outside its item folder; else
// what it holds. wholePage: the elements only a whole written page must not hold, and what
// reaches outside.
inline std::string pageFault(const std::string& html, bool wholePage) {
  static const std::vector<std::string> kWholePage = {
      "iframe",   "object", "embed",       "applet", "base", "frame",
      "frameset", "portal", "fencedframe", "svg",    "math", "plaintext"};
  for (const BrowserToken& token : browserTokens(html)) {
    if (token.kind == BrowserToken::kRawText) {
      if (token.data.find('<') != std::string::npos) return "raw text holds a tag";
      if (wholePage && token.name == "style" && !checks::styleFault(token.data).empty())
        return "<style>: " + checks::styleFault(token.data);
    } else if (token.kind == BrowserToken::kBogusComment) {
      if (token.data.starts_with("<![")) return "a CDATA section";
    } else if (token.kind == BrowserToken::kStartTag || token.kind == BrowserToken::kEndTag) {
      if (token.name == "script") return "a script";
      if (wholePage &&
          std::find(kWholePage.begin(), kWholePage.end(), token.name) != kWholePage.end())
        return "an element that runs code or leaves the page: " + token.name;
      const bool picture = token.name == "img" || token.name == "source";
      for (const auto& attribute : token.attributes) {
        if (attribute.name.starts_with("on") || attribute.name == "srcdoc")
          return "an event attribute or srcdoc";
        if (checks::runsCode(attribute.value, picture)) return "an address that runs code";
        if (!wholePage) continue;
        if (token.name == "meta" && attribute.name == "http-equiv" &&
            attribute.value.find("refresh") != std::string::npos)
          return "a refresh";
        if (attribute.name == "style" && !checks::styleFault(attribute.value).empty())
          return "style=: " + checks::styleFault(attribute.value);
        if (attribute.name == "action" || attribute.name == "formaction") return "a form's address";
        if (checks::addressAttribute(attribute.name) &&
            checks::leavesFolder(attribute.value, false))
          return attribute.name + " outside the folder: " + attribute.value;
        if (token.name == "link" && attribute.name == "href" &&
            checks::hasScheme(checks::squeezed(attribute.value)))
          return "a <link> to another host";
      }
    }
  }
  return {};
}

}  // namespace taotu::fuzz
