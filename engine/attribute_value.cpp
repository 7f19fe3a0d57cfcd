/*
 * Decodes the character references in an attribute value into the ASCII characters they stand for
 * and leaves every other byte as written. readAttribute walks the value, and at each "&" it asks
 * reference for a character and a length. reference tries, in order, numeric references, three
 * names read in any case, the exact names in kNamed, and the legacy names without ";". When
 * nothing matches, the "&" is copied as it is and reading resumes one byte later.
 */
#include "engine/attribute_value.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/ascii.h"

namespace taotu {
namespace {

using namespace ascii;

struct NamedCharacter {
  std::string_view name;  // without "&"
  char c;
};

// The references that stand for ASCII characters, which is all that reading markup and
// addresses needs; names are compared as written, as a browser compares them.
constexpr std::array<NamedCharacter, 45> kNamed = {{
    {"Tab;", '\t'},         {"NewLine;", '\n'},
    {"excl;", '!'},         {"quot;", '"'},
    {"QUOT;", '"'},         {"num;", '#'},
    {"dollar;", '$'},       {"percnt;", '%'},
    {"amp;", '&'},          {"AMP;", '&'},
    {"apos;", '\''},        {"lpar;", '('},
    {"rpar;", ')'},         {"ast;", '*'},
    {"midast;", '*'},       {"plus;", '+'},
    {"comma;", ','},        {"period;", '.'},
    {"sol;", '/'},          {"colon;", ':'},
    {"semi;", ';'},         {"lt;", '<'},
    {"LT;", '<'},           {"equals;", '='},
    {"gt;", '>'},           {"GT;", '>'},
    {"quest;", '?'},        {"commat;", '@'},
    {"lsqb;", '['},         {"lbrack;", '['},
    {"bsol;", '\\'},        {"rsqb;", ']'},
    {"rbrack;", ']'},       {"Hat;", '^'},
    {"lowbar;", '_'},       {"UnderBar;", '_'},
    {"grave;", '`'},        {"DiacriticalGrave;", '`'},
    {"lcub;", '{'},         {"lbrace;", '{'},
    {"verbar;", '|'},       {"vert;", '|'},
    {"VerticalLine;", '|'}, {"rcub;", '}'},
    {"rbrace;", '}'},
}};
// Also read without ";" when what follows is no letter, digit or "=", as an attribute's
// legacy references are.
constexpr std::array<NamedCharacter, 8> kLegacy = {{{"amp", '&'},
                                                    {"AMP", '&'},
                                                    {"lt", '<'},
                                                    {"LT", '<'},
                                                    {"gt", '>'},
                                                    {"GT", '>'},
                                                    {"quot", '"'},
                                                    {"QUOT", '"'}}};

// The character at `at` ("&" there): its length, 0 when no reference stands there.
size_t reference(std::string_view value, size_t at, char& c) {
  // Both "&#x" and "&#X" are hexadecimal, since startsWithNoCase lowers the text it compares.
  if (startsWithNoCase(value, at, "&#")) {
    const bool hex = startsWithNoCase(value, at, "&#x");
    const size_t digitsBegin = at + (hex ? 3 : 2);
    size_t end = digitsBegin;
    char32_t code = 0;
    for (; end < value.size(); ++end) {
      const int digit = hex ? hexValue(value[end]) : isDigit(value[end]) ? value[end] - '0' : -1;
      if (digit < 0) break;
      // The cap stops a long run of digits from wrapping the 32-bit code back into ASCII:
      // unchecked, "&#4294967354;" would wrap to 58 and be read as ':'.
      code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    // "&#" or "&#x" with no digit after it is no reference.
    if (end == digitsBegin) return 0;
    // Zero and non-ASCII codes give 0, so the whole reference is copied as written.
    if (code == 0 || code >= 0x80) return 0;
    c = static_cast<char>(code);
    // The ";" is optional: "&#58x" gives ':' with length 4, leaving "x" to be copied.
    return end + (end < value.size() && value[end] == ';' ? 1 : 0) - at;
  }
  // Read in any case as well, which takes no character for another.
  for (const auto& [name, meaning] :
       {std::pair<std::string_view, char>{"&colon;", ':'}, {"&tab;", '\t'}, {"&newline;", '\n'}}) {
    // Because any case matches here, "&COLON;" and "&NewLine;" both decode before kNamed is
    // searched.
    if (!startsWithNoCase(value, at, name)) continue;
    c = meaning;
    return name.size();
  }
  // rest starts just after the "&", so the names in both tables are matched without it.
  const std::string_view rest = value.substr(at + 1);
  // Every name here ends in ";" and holds no other ";", so no name can be a prefix of another and
  // the order of entries does not matter.
  for (const NamedCharacter& named : kNamed) {
    if (!rest.starts_with(named.name)) continue;
    c = named.c;
    return named.name.size() + 1;
  }
  for (const NamedCharacter& named : kLegacy) {
    // A name that ends the value counts as followed by a blank: "&amp" at the end reads as "&",
    // while "&ampx" and "&amp=" stay as written.
    const char after = named.name.size() < rest.size() ? rest[named.name.size()] : ' ';
    if (!rest.starts_with(named.name) || isAlnum(after) || after == '=') continue;
    c = named.c;
    return named.name.size() + 1;
  }
  return 0;
}

}  // namespace

std::string readAttribute(std::string_view written) {
  std::string read;
  for (size_t at = 0; at < written.size();) {
    char c = written[at];
    // reference sets c only when it returns a length, so on 0 c still holds the "&" and one byte
    // is consumed.
    const size_t length = c == '&' ? reference(written, at, c) : 0;
    read += c;
    at += length == 0 ? 1 : length;
  }
  return read;
}

}  // namespace taotu
