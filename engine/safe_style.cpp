#include "engine/safe_style.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/ascii.h"
#include "engine/page_reach.h"
#include "engine/text_edits.h"

namespace taotu {
namespace {

using namespace ascii;

enum class Kind {
  kWhite,
  kString,
  kUrl,
  kFunction,
  kAtKeyword,
  kIdent,
  kOpen,
  kClose,
  kSemicolon,
  kBrace,
  kOther
};

struct Token {
  Kind kind;
  size_t begin;
  size_t end;
  std::string value;  // strings and addresses decoded; names decoded and lower-cased
};

// Reads the style text as CSS's tokenizer does: a character of 0x80 or above is a character
// of a name. Read byte by byte (as UTF-8 would be) or with a double-byte character taking the
// byte after its lead (as GBK would be), which can hide a "\" from one reading or the other.
class Reader {
 public:
  Reader(std::string_view css, bool doubleBytes) : s_(css), doubleBytes_(doubleBytes) {}

  std::vector<Token> tokens() {
    std::vector<Token> out;
    while (at_ < s_.size()) {
      if (s_.substr(at_, 2) == "/*") {
        const size_t end = s_.find("*/", at_ + 2);
        at_ = end == npos ? s_.size() : end + 2;
        continue;
      }
      const size_t begin = at_;
      std::string value;
      const Kind kind = next(value);
      out.push_back({kind, begin, at_, std::move(value)});
    }
    return out;
  }

 private:
  static bool newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
  static bool white(char c) { return newline(c) || c == ' ' || c == '\t'; }
  static bool nameStart(char c) {
    return isAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80 || c == '\0';
  }
  char at(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  size_t characterLength(size_t i) const {
    const auto lead = static_cast<unsigned char>(s_[i]);
    const auto trail = static_cast<unsigned char>(at(i + 1));
    return doubleBytes_ && lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail != 0x7F &&
                   trail != 0xFF
               ? 2
               : 1;
  }
  void character(std::string& out) {
    const size_t length = characterLength(at_);
    out.append(s_.substr(at_, length));
    at_ += length;
  }
  bool escapeAt(size_t i) const { return at(i) == '\\' && i < s_.size() && !newline(at(i + 1)); }
  bool identAt(size_t i) const {
    if (i >= s_.size()) return false;
    if (s_[i] == '-')
      return i + 1 < s_.size() && (nameStart(s_[i + 1]) || s_[i + 1] == '-' || escapeAt(i + 1));
    return nameStart(s_[i]) || escapeAt(i);
  }

  // After a "\" that begins a valid escape.
  void escape(std::string& out) {
    ++at_;
    if (at_ >= s_.size()) {
      out += '\x80';
      return;
    }
    if (hexValue(s_[at_]) < 0) {
      out += s_[at_++];
      return;
    }
    char32_t code = 0;
    for (int digits = 0; digits < 6 && at_ < s_.size() && hexValue(s_[at_]) >= 0; ++digits)
      code = code * 16 + static_cast<char32_t>(hexValue(s_[at_++]));
    if (s_.substr(at_, 2) == "\r\n") {
      at_ += 2;
    } else if (at_ < s_.size() && white(s_[at_])) {
      ++at_;
    }
    out += code > 0 && code < 0x80 ? static_cast<char>(code) : '\x80';
  }

  std::string name() {
    std::string out;
    while (at_ < s_.size()) {
      if (escapeAt(at_)) {
        escape(out);
      } else if (nameStart(s_[at_]) || isDigit(s_[at_]) || s_[at_] == '-') {
        character(out);
      } else {
        break;
      }
    }
    for (char& c : out) c = lower(c);
    return out;
  }

  void string(std::string& out) {
    const char quote = s_[at_++];
    while (at_ < s_.size() && s_[at_] != quote) {
      if (newline(s_[at_])) return;  // a bad string: it ends before the line break
      if (s_[at_] != '\\') {
        character(out);
      } else if (at_ + 1 >= s_.size()) {
        ++at_;
      } else if (newline(s_[at_ + 1])) {
        at_ += s_.substr(at_ + 1, 2) == "\r\n" ? 3 : 2;
      } else {
        escape(out);
      }
    }
    if (at_ < s_.size()) ++at_;
  }

  // An unquoted url( … ): its address up to ")"; a malformed one up to its ")" as well.
  void url(std::string& out) {
    while (at_ < s_.size() && white(s_[at_])) ++at_;
    while (at_ < s_.size() && s_[at_] != ')') {
      if (escapeAt(at_)) {
        escape(out);
      } else if (s_[at_] == '\\') {
        ++at_;
      } else if (!white(s_[at_])) {
        character(out);
      } else {
        ++at_;
      }
    }
    if (at_ < s_.size()) ++at_;
  }

  Kind next(std::string& value) {
    const char c = s_[at_];
    if (white(c)) {
      while (at_ < s_.size() && white(s_[at_])) ++at_;
      return Kind::kWhite;
    }
    if (c == '"' || c == '\'') {
      string(value);
      return Kind::kString;
    }
    if (c == '@' && identAt(at_ + 1)) {
      ++at_;
      value = name();
      return Kind::kAtKeyword;
    }
    if (identAt(at_)) {
      value = name();
      if (at(at_) != '(') return Kind::kIdent;
      ++at_;
      size_t quote = at_;
      while (quote < s_.size() && white(s_[quote])) ++quote;
      if (value != "url" || at(quote) == '"' || at(quote) == '\'') return Kind::kFunction;
      value.clear();
      url(value);
      return Kind::kUrl;
    }
    ++at_;
    switch (c) {
      case '(':
        return Kind::kOpen;
      case ')':
        return Kind::kClose;
      case ';':
        return Kind::kSemicolon;
      case '{':
      case '}':
        return Kind::kBrace;
      default:
        return Kind::kOther;
    }
  }

  std::string_view s_;
  bool doubleBytes_;
  size_t at_ = 0;
};

// Functions whose strings are addresses of pictures.
bool drawsStrings(std::string_view function) {
  static constexpr std::array<std::string_view, 6> names = {"image-set",  "-webkit-image-set",
                                                            "image",      "-webkit-image",
                                                            "cross-fade", "-webkit-cross-fade"};
  return std::find(names.begin(), names.end(), function) != names.end();
}

// A string that names an address a page must not follow, wherever it stands.
bool namesForbiddenAddress(std::string_view value) {
  std::string read;
  for (char c : value)
    if (static_cast<unsigned char>(c) > 0x20) read += lower(c);
  for (std::string_view scheme : {"javascript:", "vbscript:", "file:"})
    if (read.find(scheme) != npos) return true;
  for (size_t data = read.find("data:"); data != npos; data = read.find("data:", data + 1))
    if (!staysWithin(read.substr(data), Reach::kStylePicture)) return true;
  return false;
}

// The index of the token that closes the function at `open`, or the last one.
size_t closingOf(const std::vector<Token>& tokens, size_t open) {
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (tokens[i].kind == Kind::kFunction || tokens[i].kind == Kind::kOpen) ++depth;
    if (tokens[i].kind == Kind::kClose && --depth == 0) return i;
  }
  return tokens.size() - 1;
}

std::vector<TextEdit> styleEdits(std::string_view css, bool doubleBytes) {
  const std::vector<Token> tokens = Reader(css, doubleBytes).tokens();
  std::vector<TextEdit> edits;
  std::vector<std::string> functions;  // the functions open around the token
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (token.kind == Kind::kAtKeyword && token.value == "import") {
      // The rule up to its ";" (or the block it opens): out unless what it imports, the
      // string or url() right after it, is local.
      size_t end = i + 1;
      while (end < tokens.size() && tokens[end].kind == Kind::kWhite) ++end;
      if (end < tokens.size() && tokens[end].kind == Kind::kFunction && tokens[end].value == "url")
        while (++end < tokens.size() && tokens[end].kind == Kind::kWhite) {
        }
      const Token* address = end < tokens.size() && (tokens[end].kind == Kind::kString ||
                                                     tokens[end].kind == Kind::kUrl)
                                 ? &tokens[end]
                                 : nullptr;
      for (; end < tokens.size(); ++end) {
        const Kind kind = tokens[end].kind;
        if (kind == Kind::kSemicolon || kind == Kind::kBrace) break;
      }
      const bool whole = end < tokens.size() && tokens[end].kind == Kind::kSemicolon;
      const size_t stop = end >= tokens.size() ? css.size()
                          : whole              ? tokens[end].end
                                               : tokens[end].begin;
      if (!address || !staysWithin(address->value, Reach::kDocument)) {
        // A blank in its place, so that what stood either side does not join into a token.
        edits.push_back({token.begin, stop - token.begin, " "});
        i = whole ? end : end - 1;
      }
      continue;
    }
    if (token.kind == Kind::kUrl) {
      if (!staysWithin(token.value, Reach::kStylePicture) || namesForbiddenAddress(token.value))
        edits.push_back({token.begin, token.end - token.begin, "none"});
      continue;
    }
    if (token.kind == Kind::kFunction && (token.value == "url" || token.value == "src")) {
      const size_t close = closingOf(tokens, i);
      const auto string = std::find_if(tokens.begin() + i + 1, tokens.begin() + close + 1,
                                       [](const Token& t) { return t.kind == Kind::kString; });
      const std::string address = string == tokens.begin() + close + 1 ? "" : string->value;
      if (!staysWithin(address, Reach::kStylePicture) || namesForbiddenAddress(address)) {
        edits.push_back({token.begin, tokens[close].end - token.begin, "none"});
        i = close;
        continue;
      }
      // Kept: what else it holds is read as any other function's (a fuzz finding).
    }
    if (token.kind == Kind::kFunction || token.kind == Kind::kOpen) {
      functions.push_back(token.kind == Kind::kFunction ? token.value : "");
    } else if (token.kind == Kind::kClose && !functions.empty()) {
      functions.pop_back();
    } else if (token.kind == Kind::kString) {
      const bool drawn = !functions.empty() && drawsStrings(functions.back());
      if ((drawn && !staysWithin(token.value, Reach::kStylePicture)) ||
          namesForbiddenAddress(token.value))
        edits.push_back({token.begin, token.end - token.begin, "none"});
    }
  }
  return edits;
}

}  // namespace

// Each reading's edits are made in turn until neither finds any more; an edit only ever puts
// ASCII in place of a whole token, so a few rounds settle it.
Text safeStyle(std::string_view css) {
  Text safe(css);
  for (int round = 0; round < 8; ++round) {
    bool edited = false;
    for (const bool doubleBytes : {false, true}) {
      std::vector<TextEdit> edits = styleEdits(safe, doubleBytes);
      if (edits.empty()) continue;
      safe = applyEdits(safe, std::move(edits));
      edited = true;
    }
    if (!edited) return safe;
  }
  return {};  // style text that never settles is left out whole
}

}  // namespace taotu
