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
  // Resolved as a URL is: every segment but the last goes down a folder (an empty one too),
  // ".." comes up one, "." stays.
  int depth = 0;
  std::string segment;
  const std::string path = a.substr(0, a.find_first_of("?#"));
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') {
      segment += path[i];
      continue;
    }
    if (segment == ".." || segment == "%2e%2e" || segment == ".%2e" || segment == "%2e.") {
      --depth;
    } else if (segment != "." && segment != "%2e" && i < path.size()) {
      ++depth;
    }
    if (depth < -1) return true;
    segment.clear();
  }
  return false;
}

// An address as a URL parser reads it, lower-cased: blanks and controls at either end and tabs
// and line breaks go; a control inside stays, and makes it a path rather than a scheme.
inline std::string asAddress(const std::string& value) {
  std::string a;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') a += detail::lowered(c);
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  a.erase(a.begin(), std::find_if_not(a.begin(), a.end(), blank));
  while (!a.empty() && blank(a.back())) a.pop_back();
  return a;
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

struct StyleToken {
  enum Kind { kString, kBadString, kUrl, kBadUrl, kFunction, kAtKeyword, kIdent, kWhite, kOther };
  Kind kind;
  std::string value;  // strings and addresses decoded; names decoded and lower-cased
};

// Style text read as CSS's tokenizer reads it, step for step, byte by byte: line breaks made
// "\n", a zero byte (U+FFFD to CSS) and any byte of 0x80 or above a character of a name, an
// escaped character outside ASCII (or zero) 0x80. Comments make no token.
class StyleTokenizer {
 public:
  explicit StyleTokenizer(const std::string& css) {
    for (size_t i = 0; i < css.size(); ++i) {
      const char c = css[i];
      if (c == '\r' && i + 1 < css.size() && css[i + 1] == '\n') continue;
      s_ += c == '\r' || c == '\f' ? '\n' : c == '\0' ? '\x80' : c;
    }
  }

  std::vector<StyleToken> tokens() {
    std::vector<StyleToken> out;
    while (i_ < s_.size()) {
      if (s_.compare(i_, 2, "/*") == 0) {
        const size_t end = s_.find("*/", i_ + 2);
        i_ = end == std::string::npos ? s_.size() : end + 2;
        continue;
      }
      StyleToken token{StyleToken::kOther, {}};
      token.kind = next(token.value);
      out.push_back(std::move(token));
    }
    return out;
  }

 private:
  using Kind = StyleToken::Kind;
  char at(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }  // no zero byte is left
  static bool white(char c) { return c == '\n' || c == '\t' || c == ' '; }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static bool identStart(char c) {
    return detail::letter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  }
  static bool nameCharacter(char c) { return identStart(c) || digit(c) || c == '-'; }
  static int hex(char c) {
    c = detail::lowered(c);
    return digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  }
  bool validEscape(size_t k) const { return k < s_.size() && s_[k] == '\\' && at(k + 1) != '\n'; }
  bool startsIdent(size_t k) const {
    if (at(k) == '-') return identStart(at(k + 1)) || at(k + 1) == '-' || validEscape(k + 1);
    return identStart(at(k)) || validEscape(k);
  }
  bool startsNumber(size_t k) const {
    if (at(k) == '+' || at(k) == '-')
      return digit(at(k + 1)) || (at(k + 1) == '.' && digit(at(k + 2)));
    if (at(k) == '.') return digit(at(k + 1));
    return digit(at(k));
  }

  // After the "\".
  char escaped() {
    if (i_ >= s_.size()) return '\x80';
    if (hex(s_[i_]) < 0) return s_[i_++];
    unsigned long code = 0;
    for (int n = 0; n < 6 && hex(at(i_)) >= 0; ++n) code = code * 16 + hex(s_[i_++]);
    if (white(at(i_))) ++i_;
    return code > 0 && code < 0x80 ? static_cast<char>(code) : '\x80';
  }
  std::string name() {
    std::string out;
    for (;;) {
      if (i_ < s_.size() && nameCharacter(s_[i_])) {
        out += detail::lowered(s_[i_++]);
      } else if (validEscape(i_)) {
        ++i_;
        out += detail::lowered(escaped());
      } else {
        return out;
      }
    }
  }
  void number() {
    if (at(i_) == '+' || at(i_) == '-') ++i_;
    while (digit(at(i_))) ++i_;
    if (at(i_) == '.' && digit(at(i_ + 1)))
      for (++i_; digit(at(i_));) ++i_;
    const char e = at(i_);
    if ((e == 'e' || e == 'E') &&
        (digit(at(i_ + 1)) || ((at(i_ + 1) == '+' || at(i_ + 1) == '-') && digit(at(i_ + 2)))))
      for (i_ += 2; digit(at(i_));) ++i_;
    if (startsIdent(i_)) {
      name();
    } else if (at(i_) == '%') {
      ++i_;
    }
  }
  Kind string(std::string& value) {
    const char quote = s_[i_++];
    for (;;) {
      if (i_ >= s_.size()) return Kind::kString;
      const char c = s_[i_];
      if (c == quote) {
        ++i_;
        return Kind::kString;
      }
      if (c == '\n') return Kind::kBadString;
      ++i_;
      if (c != '\\') {
        value += c;
      } else if (at(i_) == '\n') {
        ++i_;
      } else if (i_ < s_.size()) {
        value += escaped();
      }
    }
  }
  void badUrlRemnants() {
    while (i_ < s_.size() && s_[i_] != ')') i_ += validEscape(i_) ? 2 : 1;
    if (i_ < s_.size()) ++i_;
  }
  Kind url(std::string& value) {
    while (white(at(i_))) ++i_;
    for (;;) {
      if (i_ >= s_.size()) return Kind::kUrl;
      const char c = s_[i_];
      const auto u = static_cast<unsigned char>(c);
      if (c == ')') {
        ++i_;
        return Kind::kUrl;
      }
      if (white(c)) {
        while (white(at(i_))) ++i_;
        if (i_ >= s_.size() || s_[i_] == ')') {
          if (i_ < s_.size()) ++i_;
          return Kind::kUrl;
        }
        badUrlRemnants();
        return Kind::kBadUrl;
      }
      if (c == '"' || c == '\'' || c == '(' || u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) ||
          u == 0x7F || (c == '\\' && !validEscape(i_))) {
        badUrlRemnants();
        return Kind::kBadUrl;
      }
      ++i_;
      value += c == '\\' ? escaped() : c;
    }
  }
  Kind identLike(std::string& value) {
    value = name();
    if (at(i_) != '(') return Kind::kIdent;
    ++i_;
    if (value != "url") return Kind::kFunction;
    while (white(at(i_)) && white(at(i_ + 1))) ++i_;
    const size_t first = white(at(i_)) ? i_ + 1 : i_;
    if (at(first) == '"' || at(first) == '\'') return Kind::kFunction;
    value.clear();
    return url(value);
  }
  Kind next(std::string& value) {
    const char c = s_[i_];
    if (white(c)) {
      while (white(at(i_))) ++i_;
      return Kind::kWhite;
    }
    if (c == '"' || c == '\'') return string(value);
    if (digit(c) || ((c == '+' || c == '-' || c == '.') && startsNumber(i_))) {
      number();
      return Kind::kOther;
    }
    if (c == '#' && (nameCharacter(at(i_ + 1)) || validEscape(i_ + 1))) {
      ++i_;
      name();
      return Kind::kOther;
    }
    if (c == '-' && at(i_ + 1) == '-' && at(i_ + 2) == '>') {
      i_ += 3;
      return Kind::kOther;
    }
    if (c == '@' && startsIdent(i_ + 1)) {
      ++i_;
      value = name();
      return Kind::kAtKeyword;
    }
    if (startsIdent(i_)) return identLike(value);
    value = c;
    ++i_;
    return Kind::kOther;
  }

  std::string s_;
  size_t i_ = 0;
};

inline bool picturePath(const std::string& a) {
  const std::string path = a.substr(0, a.find_first_of("?#"));
  const std::string last = path.substr(path.find_last_of('/') + 1);
  for (const char* kind : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".avif"})
    if (last.find(kind) != std::string::npos) return true;
  return false;
}

inline bool drawsStrings(const std::string& function) {
  for (const char* name : {"image-set", "-webkit-image-set", "image", "-webkit-image",
                           "cross-fade", "-webkit-cross-fade"})
    if (function == name) return true;
  return false;
}

// Empty when the style text reaches nothing it should not; else what it reaches.
inline std::string styleFault(const std::string& css) {
  using Kind = StyleToken::Kind;
  const std::vector<StyleToken> tokens = StyleTokenizer(css).tokens();
  const auto solidFrom = [&](size_t k) {
    while (k < tokens.size() && tokens[k].kind == Kind::kWhite) ++k;
    return k;
  };
  // The address a url(), quoted or not, at k asks for; null for anything else.
  const auto urlAt = [&](size_t k) -> const std::string* {
    if (k >= tokens.size()) return nullptr;
    if (tokens[k].kind == Kind::kUrl) return &tokens[k].value;
    if (tokens[k].kind != Kind::kFunction || tokens[k].value != "url") return nullptr;
    const size_t s = solidFrom(k + 1);
    return s < tokens.size() && tokens[s].kind == Kind::kString ? &tokens[s].value : nullptr;
  };
  // The blocks open around each token, as CSS's parser nests them: a function or "(" until its
  // ")", "[" until "]", "{" until "}"; another closer inside is a token like any other.
  struct Open {
    char closer;
    std::string function;
  };
  std::vector<Open> open;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const StyleToken& token = tokens[k];
    if (token.kind == Kind::kFunction) open.push_back({')', token.value});
    if (token.kind == Kind::kOther && token.value.size() == 1) {
      const char c = token.value[0];
      if (c == '(' || c == '[' || c == '{') open.push_back({c == '(' ? ')' : char(c + 2), {}});
      if (!open.empty() && c == open.back().closer) open.pop_back();
    }
    if (token.kind == Kind::kString || token.kind == Kind::kBadString || token.kind == Kind::kUrl)
      for (const char* scheme : {"javascript:", "vbscript:", "file:"})
        if (squeezed(token.value).find(scheme) != std::string::npos)
          return "a code or file address in a style's string";
    // A string right inside image-set() and its kin is a picture's address, as a url() is.
    const bool drawn = token.kind == Kind::kString && !open.empty() &&
                       drawsStrings(open.back().function);
    if (const std::string* address = drawn ? &token.value : urlAt(k)) {
      const std::string target = asAddress(*address);
      if (leavesFolder(target, true)) return "a url() outside the folder";
      if ((target.starts_with("http:") || target.starts_with("https:")) && !picturePath(target))
        return "a url() of another host that is no picture";
    }
    if (token.kind == Kind::kAtKeyword && token.value == "import") {
      // What it imports is the string or url() right after it; with anything else it is no rule.
      const size_t s = solidFrom(k + 1);
      const std::string* address =
          s < tokens.size() && tokens[s].kind == Kind::kString ? &tokens[s].value : urlAt(s);
      if (!address) continue;
      const std::string target = asAddress(*address);
      if (hasScheme(target) || leavesFolder(target, true))
        return "an @import from outside the folder";
    }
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
            checks::hasScheme(checks::asAddress(attribute.value)))
          return "a <link> to another host";
      }
    }
  }
  return {};
}

}  // namespace taotu::fuzz
