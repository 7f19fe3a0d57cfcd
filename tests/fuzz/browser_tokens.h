// A browser's HTML tokenizer written out state by state, for the fuzz targets only: the
// tags with their attributes (character references decoded), comments and raw text a
// browser reads in a page, to check what a sanitised page holds. No code shared with the
// engine: a fault in one is not the same fault in the other.
#pragma once

#include <string>
#include <vector>

namespace taotu::fuzz {

// Attribute name is lowered as it is read. Value holds only the bytes between the quotes, or up to
// the space or ">" when unquoted. Any non-ASCII byte or zero byte becomes a single 0x80, so checks
// compare ASCII only.
struct BrowserAttribute {
  std::string name;   // lower case
  std::string value;  // references decoded; a non-ASCII character as 0x80
};

// One shape serves every kind. Only tags fill `attributes`. Comments, bogus comments and raw text
// fill `data` with their full text, delimiters included for the comment kinds.
struct BrowserToken {
  enum Kind { kStartTag, kEndTag, kComment, kBogusComment, kRawText } kind;
  std::string name;  // tags: lower case; raw text: the element holding it
  std::vector<BrowserAttribute> attributes;
  std::string data;  // comments and raw text
};

namespace detail {

// Carriage return is missing on purpose: browserTokens turns every CR into LF before any state
// runs.
inline bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f';
}
inline bool letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Lowers ASCII letters only; bytes above 0x7F pass through unchanged.
inline char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The character reference at `at` ("&" there), appended to `out`; returns the bytes read.
inline size_t reference(const std::string& s, size_t at, std::string& out) {
  // `i` is the first byte after "&". Numeric references take the branch below; named ones take the
  // table further down.
  size_t i = at + 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    int base = 10;
    if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
      base = 16;
      ++i;
    }
    const size_t first = i;
    unsigned long code = 0;
    for (; i < s.size(); ++i) {
      const char c = lowered(s[i]);
      int d = c >= '0' && c <= '9'                 ? c - '0'
              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                   : -1;
      if (d < 0) break;
      code = code * base + d;
      // Once past 0x10FFFF the value is pinned at 0x110000, so a long digit run cannot overflow.
      // For example, "&#99999999999" stays 0x110000 and comes out as 0x80.
      if (code > 0x10FFFF) code = 0x110000;
    }
    // "&#;" or "&#x" with no digits writes just "&" and reads one byte, so "#" and what follows
    // are read again as plain value bytes.
    if (i == first) {
      out += '&';
      return 1;
    }
    if (i < s.size() && s[i] == ';') ++i;
    // Only 1..0x7F decode to themselves; zero and anything wider become 0x80. For example,
    // "&#x3C;" appends "<" and returns 6.
    out += code > 0 && code < 0x80 ? static_cast<char>(code) : '\x80';
    return i - at;
  }
  // Every named reference to an ASCII character (HTML has these and no more), and the ones a
  // browser also reads without ";" (a fuzz finding: "&QUOT" without ";" closes a string).
  static const char* const names[][2] = {{"Tab;", "\t"},
                                         {"NewLine;", "\n"},
                                         {"excl;", "!"},
                                         {"quot;", "\""},
                                         {"QUOT;", "\""},
                                         {"num;", "#"},
                                         {"dollar;", "$"},
                                         {"percnt;", "%"},
                                         {"amp;", "&"},
                                         {"AMP;", "&"},
                                         {"apos;", "'"},
                                         {"lpar;", "("},
                                         {"rpar;", ")"},
                                         {"ast;", "*"},
                                         {"midast;", "*"},
                                         {"plus;", "+"},
                                         {"comma;", ","},
                                         {"period;", "."},
                                         {"sol;", "/"},
                                         {"colon;", ":"},
                                         {"semi;", ";"},
                                         {"lt;", "<"},
                                         {"LT;", "<"},
                                         {"equals;", "="},
                                         {"gt;", ">"},
                                         {"GT;", ">"},
                                         {"quest;", "?"},
                                         {"commat;", "@"},
                                         {"lsqb;", "["},
                                         {"lbrack;", "["},
                                         {"bsol;", "\\"},
                                         {"rsqb;", "]"},
                                         {"rbrack;", "]"},
                                         {"Hat;", "^"},
                                         {"lowbar;", "_"},
                                         {"UnderBar;", "_"},
                                         {"grave;", "`"},
                                         {"DiacriticalGrave;", "`"},
                                         {"lcub;", "{"},
                                         {"lbrace;", "{"},
                                         {"verbar;", "|"},
                                         {"vert;", "|"},
                                         {"VerticalLine;", "|"},
                                         {"rcub;", "}"},
                                         {"rbrace;", "}"},
                                         {"quot", "\""},
                                         {"QUOT", "\""},
                                         {"amp", "&"},
                                         {"AMP", "&"},
                                         {"lt", "<"},
                                         {"LT", "<"},
                                         {"gt", ">"},
                                         {"GT", ">"}};
  // Table order matters: the ";" forms come first. So "&quot;" matches "quot;" and reads 6 bytes,
  // before legacy "quot" could read 5 and leave ";" as a value byte.
  for (const auto& name : names) {
    const std::string n = name[0];
    // Without ";" only where no letter, digit or "=" follows, as in an attribute's value.
    const char after = i + n.size() < s.size() ? s[i + n.size()] : ' ';
    const bool legacy = n.back() != ';';
    if (legacy && (letter(after) || (after >= '0' && after <= '9') || after == '=')) continue;
    if (s.compare(i, n.size(), n) == 0) {
      out += name[1];
      return 1 + n.size();
    }
  }
  // An unknown name writes "&" and reads one byte; the name's letters then arrive as ordinary
  // value bytes.
  out += '&';
  return 1;
}

// A start tag with one of these names switches the tokenizer into raw text until the matching end
// tag. "plaintext" has no end at all.
inline bool rawTextElement(const std::string& name) {
  for (const char* raw : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                          "noframes", "noscript", "plaintext"})
    if (name == raw) return true;
  return false;
}

}  // namespace detail

// The tokens of `html`; CR and CRLF read as LF first, as a browser does.
inline std::vector<BrowserToken> browserTokens(const std::string& page) {
  using namespace detail;
  // "\r\n" becomes one "\n", and a lone "\r" becomes "\n", before any state sees the text.
  std::string s;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\r') {
      s += '\n';
      if (i + 1 < page.size() && page[i + 1] == '\n') ++i;
    } else {
      s += page[i];
    }
  }
  enum State {
    kData,
    kTagName,
    kBeforeName,
    kName,
    kAfterName,
    kBeforeValue,
    kQuoted,
    kUnquoted,
    kAfterQuoted,
    kSlash
  };
  std::vector<BrowserToken> tokens;
  // Placeholder of kind kComment. Emission below requires a start or end tag with a name, so the
  // placeholder itself is never given out.
  BrowserToken tag{BrowserToken::kComment, "", {}, ""};
  State state = kData;
  char quote = 0;
  // Set by the emission step below; the next byte read in kData begins the raw text.
  std::string raw;  // the element whose raw text is being read
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    switch (state) {
      case kData: {
        // Scans for "</" plus the element name in any case, followed by space, "/" or ">". So
        // "</SCRIPT>" ends script text, but "</scripts>" does not. With no match, `end` reaches n
        // and the raw text runs to the end of the page.
        if (!raw.empty()) {
          size_t end = i;
          for (; end < n; ++end) {
            // For plaintext every position takes `continue`, so `end` always becomes n.
            if (raw == "plaintext" || s[end] != '<' || end + 1 >= n || s[end + 1] != '/') continue;
            size_t k = 0;
            while (k < raw.size() && end + 2 + k < n && lowered(s[end + 2 + k]) == raw[k]) ++k;
            const size_t after = end + 2 + k;
            if (k == raw.size() && after < n &&
                (space(s[after]) || s[after] == '/' || s[after] == '>'))
              break;
          }
          // Pushed even when empty, as for "<script></script>".
          tokens.push_back({BrowserToken::kRawText, raw, {}, s.substr(i, end - i)});
          raw.clear();
          // The loop's ++i then lands on the "<" of the closing tag, which kData reads as an end
          // tag.
          i = end - 1;
          break;
        }
        // Ordinary text is not tokenized. A "<" that is the last byte, or that starts none of the
        // forms below, stays text.
        if (c != '<' || i + 1 >= n) break;
        const char next = s[i + 1];
        // For "</x" the extra step puts `i` on "/", so kTagName starts at the letter either way.
        if (letter(next) || (next == '/' && i + 2 < n && letter(s[i + 2]))) {
          tag = {next == '/' ? BrowserToken::kEndTag : BrowserToken::kStartTag, "", {}, ""};
          i += next == '/' ? 1 : 0;
          state = kTagName;
        } else if (s.compare(i, 4, "<!--") == 0) {
          // Comment states: "<!-->" and "<!--->" end at once; then "-->" or "--!>".
          size_t j = i + 4;
          // A comment that never closes runs to the end of the page.
          size_t end = n;
          if (j < n && s[j] == '>') {
            end = j + 1;
          } else if (j + 1 < n && s[j] == '-' && s[j + 1] == '>') {
            end = j + 2;
          } else {
            // Counts consecutive "-". At least two are needed before ">" or "!>" close the
            // comment; any other byte resets the count to zero.
            int dashes = 0;
            for (; j < n; ++j) {
              if (s[j] == '-') {
                ++dashes;
              } else if (dashes >= 2 && s[j] == '>') {
                end = j + 1;
                break;
              } else if (dashes >= 2 && s[j] == '!' && j + 1 < n && s[j + 1] == '>') {
                end = j + 2;
                break;
              } else {
                dashes = 0;
              }
            }
          }
          tokens.push_back({BrowserToken::kComment, "", {}, s.substr(i, end - i)});
          i = end - 1;
        } else if (next == '!' || next == '?' || next == '/') {
          const size_t gt = s.find('>', i + 2);
          const size_t end = gt == std::string::npos ? n : gt + 1;
          tokens.push_back({BrowserToken::kBogusComment, "", {}, s.substr(i, end - i)});
          i = end - 1;
        }
        break;
      }
      case kTagName:
        if (space(c)) {
          state = kBeforeName;
        } else if (c == '/') {
          state = kSlash;
        } else if (c == '>') {
          state = kData;
        } else {
          tag.name += lowered(c);
        }
        break;
      // "/>" closes the tag; whether it self-closes is not recorded. Any other byte is read again
      // in kBeforeName.
      case kSlash:
        if (c == '>') {
          state = kData;
        } else {
          state = kBeforeName;
          --i;
        }
        break;
      case kBeforeName:
        if (space(c)) break;
        if (c == '/') {
          state = kSlash;
        } else if (c == '>') {
          state = kData;
        } else {
          // Any byte other than space, "/" or ">" starts a new attribute, "=" and quotes included.
          // Repeated names are all kept, in order.
          tag.attributes.push_back({std::string(1, lowered(c)), ""});
          state = kName;
        }
        break;
      case kName:
        if (space(c)) {
          state = kAfterName;
        } else if (c == '/') {
          state = kSlash;
        } else if (c == '>') {
          state = kData;
        } else if (c == '=') {
          state = kBeforeValue;
        } else {
          tag.attributes.back().name += lowered(c);
        }
        break;
      case kAfterName:
        if (space(c)) break;
        if (c == '/') {
          state = kSlash;
        } else if (c == '=') {
          state = kBeforeValue;
        } else if (c == '>') {
          state = kData;
        } else {
          tag.attributes.push_back({std::string(1, lowered(c)), ""});
          state = kName;
        }
        break;
      // "a=>" ends the tag with an empty value. Any other byte begins an unquoted value and is
      // read again there.
      case kBeforeValue:
        if (space(c)) break;
        if (c == '"' || c == '\'') {
          quote = c;
          state = kQuoted;
        } else if (c == '>') {
          state = kData;
        } else {
          state = kUnquoted;
          --i;
        }
        break;
      case kQuoted:
      case kUnquoted:
        // A quoted value ends only at its own quote, so ">" inside it is plain. An unquoted value
        // ends at a space, or at ">", which also ends the tag.
        if ((state == kQuoted && c == quote) || (state == kUnquoted && space(c))) {
          state = state == kQuoted ? kAfterQuoted : kBeforeName;
        } else if (state == kUnquoted && c == '>') {
          state = kData;
        } else if (c == '&') {
          // `reference` counts the "&" in the bytes it reads; minus one because the loop's ++i
          // adds it back. For example, "&lt;" returns 4.
          i += reference(s, i, tag.attributes.back().value) - 1;
        } else {
          // A zero byte is read as U+FFFD, as any other non-ASCII character.
          tag.attributes.back().value +=
              c != 0 && static_cast<unsigned char>(c) < 0x80 ? c : '\x80';
        }
        break;
      // A byte right after the closing quote with no space between starts a new attribute. For
      // example, `a="1"b=2` gives attributes a and b.
      case kAfterQuoted:
        if (space(c)) {
          state = kBeforeName;
        } else if (c == '/') {
          state = kSlash;
        } else if (c == '>') {
          state = kData;
        } else {
          state = kBeforeName;
          --i;
        }
        break;
    }
    // A tag is given out when its ">" is read; one the page ends in never is.
    if (state == kData && c == '>' &&
        (tag.kind == BrowserToken::kStartTag || tag.kind == BrowserToken::kEndTag) &&
        !tag.name.empty()) {
      // Raw mode is armed here and starts with the next byte. An end tag never arms it.
      if (tag.kind == BrowserToken::kStartTag && rawTextElement(tag.name)) raw = tag.name;
      tokens.push_back(tag);
      // Back to the placeholder, so the next ">" read in kData, for example in text, emits
      // nothing.
      tag = {BrowserToken::kComment, "", {}, ""};
    }
  }
  // A tag still open at the end of the page is dropped. Raw text and comments that run to the end
  // are kept.
  return tokens;
}

}  // namespace taotu::fuzz
