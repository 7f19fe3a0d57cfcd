// Copies a UTF-8 C++ source, writing every non-ASCII character of its plain string literals as
// escapes of its GB18030 bytes: what GCC's -fexec-charset=GB18030 makes of them, for clang,
// which has no such flag. Comments, prefixed literals (u8"…") and code stay as they are.
// Usage: gbk_literals SOURCE COPY
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The GB18030 bytes of one UTF-8 character; empty when it does not convert.
std::string gb18030Of(std::string utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  std::string out(16, '\0');
  char* in = utf8.data();
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  out.resize(ok ? out.size() - outLeft : 0);
  return out;
}

size_t utf8Length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Copies from `at` through the closing `quote`, backslash escapes included.
size_t copyQuoted(const std::string& in, size_t at, char quote, std::string& out) {
  out += in[at++];
  while (at < in.size() && in[at] != quote) {
    if (in[at] == '\\' && at + 1 < in.size()) out += in[at++];
    out += in[at++];
  }
  if (at < in.size()) out += in[at++];
  return at;
}

bool isAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gbk_literals SOURCE COPY\n";
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  std::stringstream whole;
  whole << source.rdbuf();
  const std::string in = whole.str();
  std::string out;
  const auto fail = [&](const char* what, size_t at) {
    std::cerr << argv[1] << ": byte " << at << ": " << what << "\n";
    return 1;
  };

  for (size_t at = 0; at < in.size();) {
    if (in.compare(at, 2, "//") == 0) {
      const size_t end = in.find('\n', at);
      const size_t stop = end == std::string::npos ? in.size() : end;
      out.append(in, at, stop - at);
      at = stop;
    } else if (in.compare(at, 2, "/*") == 0) {
      const size_t end = in.find("*/", at + 2);
      const size_t stop = end == std::string::npos ? in.size() : end + 2;
      out.append(in, at, stop - at);
      at = stop;
    } else if (in[at] == '"') {
      size_t word = out.size();
      while (word > 0 && isWordChar(out[word - 1])) --word;
      const std::string prefix = out.substr(word);
      if (!prefix.empty() && prefix.back() == 'R') {
        // A raw literal cannot hold an escape: it has to stay ASCII.
        const size_t open = in.find('(', at);
        if (open == std::string::npos) return fail("unterminated raw literal", at);
        const std::string close = ")" + in.substr(at + 1, open - at - 1) + "\"";
        const size_t end = in.find(close, open);
        if (end == std::string::npos) return fail("unterminated raw literal", at);
        const std::string literal = in.substr(at, end + close.size() - at);
        if (!isAscii(literal)) return fail("non-ASCII raw literal", at);
        out += literal;
        at = end + close.size();
      } else if (!prefix.empty()) {
        at = copyQuoted(in, at, '"', out);  // u8"", u"", U"", L"": as the compiler reads them
      } else {
        out += in[at++];
        while (at < in.size() && in[at] != '"') {
          const auto lead = static_cast<unsigned char>(in[at]);
          if (in[at] == '\\') {
            out += in[at++];
            if (at < in.size()) out += in[at++];
          } else if (lead < 0x80) {
            out += in[at++];
          } else {
            const std::string bytes = gb18030Of(in.substr(at, utf8Length(lead)));
            if (bytes.empty()) return fail("no GB18030 form", at);
            for (unsigned char b : bytes) {
              char escape[5];
              std::snprintf(escape, sizeof escape, "\\x%02X", b);
              out += escape;
            }
            at += utf8Length(lead);
            // A hex digit right after would lengthen the last escape: split the literal.
            if (at < in.size() && std::isxdigit(static_cast<unsigned char>(in[at]))) out += "\"\"";
          }
        }
        if (at < in.size()) out += in[at++];
      }
    } else if (in[at] == '\'' && !(at > 0 && isWordChar(in[at - 1]))) {
      const size_t begin = at;
      at = copyQuoted(in, at, '\'', out);
      if (!isAscii(in.substr(begin, at - begin))) return fail("non-ASCII character literal", begin);
    } else {
      out += in[at++];
    }
  }
  std::ofstream copy(argv[2], std::ios::binary);
  copy << out;
  return copy ? 0 : 1;
}
