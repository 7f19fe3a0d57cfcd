#include "services/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace taotu {
namespace {

// Bytes that are not a whole GB18030 character travel as U+F700 + byte. Only bytes of 0x80
// and above are ever carried this way, so the reserved range is U+F780..U+F7FF.
constexpr char32_t kEscapeBase = 0xF700;
constexpr char32_t kFirstEscape = 0xF780;
constexpr char32_t kLastEscape = 0xF7FF;

// One conversion direction. A descriptor is not safe to share between threads, so each
// thread keeps its own.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Appends the conversion of all of `in` to `out`; false (and `out` unchanged) when any
  // of it does not convert.
  bool convert(const char* in, size_t size, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Every call costs, so the output gets room for the whole input at once: neither
    // direction more than doubles a text.
    size_t start = out.size(), used = 0;
    out.resize(start + 2 * size + 16);
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = size;
    while (true) {
      char* outPtr = out.data() + start + used;
      size_t outLeft = out.size() - start - used;
      size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      used = outPtr - (out.data() + start);
      if (result != static_cast<size_t>(-1)) break;
      if (errno != E2BIG) {
        out.resize(start);
        return false;
      }
      out.resize(out.size() + size + 16);
    }
    out.resize(start + used);
    return true;
  }

 private:
  iconv_t cd_;
};

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The number of bytes of the well-formed UTF-8 sequence at s[i] and its code point, or 0
// when the bytes there are not one (overlong forms and surrogates included).
size_t decodeUtf8(const std::string& s, size_t i, char32_t& c) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  size_t length;
  char32_t min;
  if (b < 0x80) {
    c = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, min = 0x80, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, min = 0x800, c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, min = 0x10000, c = b & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

bool isLead(unsigned char b) {
  return b >= 0x81 && b <= 0xFE;
}
bool isDigit(unsigned char b) {
  return b >= 0x30 && b <= 0x39;
}

// The length of the GB18030 character whose first byte is t[i] going by its shape alone
// (1, 2 or 4), or 0 when the bytes there cannot start a character.
size_t pieceLength(const Text& t, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
  if (byte(i) < 0x80) return 1;
  if (!isLead(byte(i)) || i + 1 >= t.size()) return 0;
  unsigned char second = byte(i + 1);
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  if (isDigit(second) && i + 3 < t.size() && isLead(byte(i + 2)) && isDigit(byte(i + 3))) return 4;
  return 0;
}

// A decoded character that would itself read as an escaped byte cannot travel as itself.
bool holdsEscapeCodePoint(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t length = decodeUtf8(utf8, i, c);
    if (length == 0) return true;
    if (c >= kFirstEscape && c <= kLastEscape) return true;
    i += length;
  }
  return false;
}

// Most paths and log lines are plain ASCII, which reads the same in both encodings.
bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c > 0; });
}

}  // namespace

std::string textToUtf8(const Text& t) {
  if (isAscii(t)) return t;
  thread_local Converter decoder("UTF-8", "GB18030");
  thread_local Converter encoder("GB18030", "UTF-8");
  // A run of bytes counts as characters only when it decodes and encodes back to the same
  // bytes and decodes to no escape code point.
  std::string decoded, encoded;
  const auto convertsBack = [&](size_t from, size_t length) {
    decoded.clear();
    encoded.clear();
    return decoder.convert(t.data() + from, length, decoded) && !holdsEscapeCodePoint(decoded) &&
           encoder.convert(decoded.data(), decoded.size(), encoded) &&
           encoded.compare(0, std::string::npos, t, from, length) == 0;
  };
  std::string out;
  out.reserve(t.size() + t.size() / 2);
  for (size_t i = 0; i < t.size();) {
    // Whole runs of well-shaped characters go through at once; a run that fails is walked
    // character by character, a failing character's first byte escaped and the walk going
    // on at the next byte.
    size_t runEnd = i;
    while (runEnd < t.size() && runEnd - i < 4096) {
      size_t length = pieceLength(t, runEnd);
      if (length == 0) break;
      runEnd += length;
    }
    if (runEnd > i && convertsBack(i, runEnd - i)) {
      out += decoded;
      i = runEnd;
      continue;
    }
    for (size_t stop = std::max(runEnd, i + 1); i < stop;) {
      size_t length = pieceLength(t, i);
      if (length == 1) {
        out += t[i++];
      } else if (length > 1 && convertsBack(i, length)) {
        out += decoded;
        i += length;
      } else {
        appendUtf8(kEscapeBase + static_cast<unsigned char>(t[i++]), out);
      }
    }
  }
  return out;
}

std::string codePointToUtf8(char32_t c) {
  std::string out;
  appendUtf8(c, out);
  return out;
}

bool isUtf8(const std::string& bytes) {
  if (isAscii(bytes)) return true;
  for (size_t i = 0; i < bytes.size();) {
    char32_t c;
    const size_t length = decodeUtf8(bytes, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

Text utf8ToText(const std::string& utf8) {
  if (isAscii(utf8)) return utf8;
  thread_local Converter encoder("GB18030", "UTF-8");
  Text out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t length = decodeUtf8(utf8, i, c);
    if (length == 0) {
      // Not UTF-8 (a file name from elsewhere): the byte is kept as it is.
      out += utf8[i];
      ++i;
      continue;
    }
    if (c == 0) break;  // a Text ends at its first zero byte
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= kFirstEscape && c <= kLastEscape) {
      out += static_cast<char>(c - kEscapeBase);
    } else if (!encoder.convert(utf8.data() + i, length, out)) {
      out += '?';
    }
    i += length;
  }
  return out;
}

}  // namespace taotu
