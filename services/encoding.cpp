#include "services/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace taotu {
namespace {

// Bytes that are not a whole GB18030 character travel as U+F700 + byte. Only bytes of 0x80
// and above are ever carried this way, so the reserved range is U+F780..U+F7FF.
constexpr char32_t kEscapeBase = 0xF700;
constexpr char32_t kFirstEscape = 0xF780;
constexpr char32_t kLastEscape = 0xF7FF;

// An escape code point whose byte would start a character with what follows it cannot travel
// as that byte; it travels as FE 39 <byte> 30, a four-byte form beyond Unicode that no
// character decodes to.
constexpr unsigned char kReservedLead = 0xFE;
constexpr unsigned char kReservedSecond = 0x39;
constexpr unsigned char kReservedLast = 0x30;

// The 24 private-use code points glibc's GB18030 cannot write, each with the four-byte form
// that reads as it: the form GB18030-2022 gives it, or, for the six whose two-byte code glibc
// reads as a CJK character, the four-byte form of that character, which glibc never writes.
struct PrivateUseForm {
  char32_t codePoint;
  const char* bytes;
};
constexpr PrivateUseForm kPrivateUseForms[] = {
    {0xE78D, "\x84\x31\x82\x36"}, {0xE78E, "\x84\x31\x82\x38"}, {0xE78F, "\x84\x31\x82\x37"},
    {0xE790, "\x84\x31\x82\x39"}, {0xE791, "\x84\x31\x83\x30"}, {0xE792, "\x84\x31\x83\x31"},
    {0xE793, "\x84\x31\x83\x32"}, {0xE794, "\x84\x31\x83\x33"}, {0xE795, "\x84\x31\x83\x34"},
    {0xE796, "\x84\x31\x83\x35"}, {0xE816, "\x95\x32\x90\x31"}, {0xE817, "\x95\x32\x90\x33"},
    {0xE818, "\x95\x32\x97\x30"}, {0xE81E, "\x82\x35\x90\x37"}, {0xE826, "\x82\x35\x90\x38"},
    {0xE82B, "\x82\x35\x90\x39"}, {0xE82C, "\x82\x35\x91\x30"}, {0xE831, "\x95\x36\xB9\x37"},
    {0xE832, "\x82\x35\x91\x31"}, {0xE83B, "\x96\x30\xBA\x35"}, {0xE843, "\x82\x35\x91\x32"},
    {0xE854, "\x82\x35\x91\x33"}, {0xE855, "\x96\x35\xB6\x30"}, {0xE864, "\x82\x35\x91\x34"},
};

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

bool isLead(int b) {
  return b >= 0x81 && b <= 0xFE;
}
bool isDigit(int b) {
  return b >= 0x30 && b <= 0x39;
}

// The length of the GB18030 character whose first byte is at(0), going by its shape alone
// (1, 2 or 4), or 0 when the bytes there cannot start a character. at(k) is -1 past the end.
template <class At>
size_t shapeLength(At at) {
  const int first = at(0);
  if (first < 0x80) return 1;
  if (!isLead(first)) return 0;
  const int second = at(1);
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  if (isDigit(second) && isLead(at(2)) && isDigit(at(3))) return 4;
  return 0;
}

size_t pieceLength(const Text& t, size_t i) {
  return shapeLength(
      [&](size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : -1; });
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

Converter& decoder() {
  thread_local Converter converter("UTF-8", "GB18030");
  return converter;
}
Converter& encoder() {
  thread_local Converter converter("GB18030", "UTF-8");
  return converter;
}

// Whether the bytes decode to characters that are no escape code point and encode back to
// the same bytes; `decoded` then holds them as UTF-8.
bool convertsBack(const char* bytes, size_t length, std::string& decoded) {
  decoded.clear();
  thread_local std::string encoded;
  encoded.clear();
  return decoder().convert(bytes, length, decoded) && !holdsEscapeCodePoint(decoded) &&
         encoder().convert(decoded.data(), decoded.size(), encoded) &&
         encoded.compare(0, std::string::npos, bytes, length) == 0;
}

const PrivateUseForm* privateUseFormOf(const char* four) {
  for (const PrivateUseForm& form : kPrivateUseForms)
    if (std::memcmp(form.bytes, four, 4) == 0) return &form;
  return nullptr;
}
const PrivateUseForm* privateUseFormOf(char32_t c) {
  for (const PrivateUseForm& form : kPrivateUseForms)
    if (form.codePoint == c) return &form;
  return nullptr;
}

bool isReservedForm(const char* four) {
  return static_cast<unsigned char>(four[0]) == kReservedLead &&
         static_cast<unsigned char>(four[1]) == kReservedSecond &&
         isLead(static_cast<unsigned char>(four[2])) &&
         static_cast<unsigned char>(four[3]) == kReservedLast;
}

// Whether textToUtf8, at a point holding `first` and then next(0), next(1) …, reads a
// character of two or four bytes rather than `first` as a stray byte. A reserved form reads
// as its escape only where the escape's byte would start a character, so the check follows
// a run of reserved forms to its end. Both directions ask this one question, which keeps
// them each other's inverse.
template <class Next>
bool startsCharacter(int first, Next next) {
  for (size_t skip = 0;; skip += 3) {
    const int at[4] = {first, next(skip), next(skip + 1), next(skip + 2)};
    const size_t length = shapeLength([&](size_t k) { return at[k]; });
    if (length < 2) return false;
    char bytes[4];
    for (size_t k = 0; k < length; ++k) bytes[k] = static_cast<char>(at[k]);
    std::string decoded;
    if (convertsBack(bytes, length, decoded)) return true;
    if (length == 4 && privateUseFormOf(bytes)) return true;
    if (length != 4 || !isReservedForm(bytes)) return false;
    first = at[2];
  }
}

// The code point the four bytes at t[i] read as when they are a private-use form, or a
// reserved form standing where its escape's byte would start a character; 0 otherwise.
char32_t specialFormAt(const Text& t, size_t i) {
  if (const PrivateUseForm* form = privateUseFormOf(t.data() + i)) return form->codePoint;
  if (!isReservedForm(t.data() + i)) return 0;
  const auto next = [&](size_t k) {
    return i + 4 + k < t.size() ? static_cast<unsigned char>(t[i + 4 + k]) : -1;
  };
  const auto escaped = static_cast<unsigned char>(t[i + 2]);
  return startsCharacter(escaped, next) ? kEscapeBase + escaped : 0;
}

// Most paths and log lines are plain ASCII, which reads the same in both encodings.
bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c > 0; });
}

}  // namespace

std::string textToUtf8(const Text& t) {
  if (isAscii(t)) return t;
  std::string decoded;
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
    if (runEnd > i && convertsBack(t.data() + i, runEnd - i, decoded)) {
      out += decoded;
      i = runEnd;
      continue;
    }
    for (size_t stop = std::max(runEnd, i + 1); i < stop;) {
      size_t length = pieceLength(t, i);
      char32_t special = 0;
      if (length == 1) {
        out += t[i++];
      } else if (length > 1 && convertsBack(t.data() + i, length, decoded)) {
        out += decoded;
        i += length;
      } else if (length == 4 && (special = specialFormAt(t, i)) != 0) {
        out += codePointToUtf8(special);
        i += length;
      } else {
        out += codePointToUtf8(kEscapeBase + static_cast<unsigned char>(t[i++]));
      }
    }
  }
  return out;
}

Text utf8ToText(const std::string& utf8) {
  if (isAscii(utf8)) return utf8;
  // The code points up to the first zero; a byte that is not UTF-8 stands alone.
  struct Piece {
    size_t start;
    size_t length;
    char32_t c;  // kNotUtf8 for a byte that is not UTF-8
  };
  constexpr char32_t kNotUtf8 = 0x110000;
  std::vector<Piece> pieces;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t length = decodeUtf8(utf8, i, c);
    if (length == 0) c = kNotUtf8, length = 1;
    if (c == 0) break;  // a Text ends at its first zero byte
    pieces.push_back({i, length, c});
    i += length;
  }
  const auto isEscape = [](char32_t c) { return c >= kFirstEscape && c <= kLastEscape; };
  const auto isPlain = [&](const Piece& p) {
    return p.c != kNotUtf8 && !isEscape(p.c) && !privateUseFormOf(p.c);
  };

  // Whether an escape's byte can stand as itself depends on what follows it, so the text is
  // built from its end, backwards.
  std::string reversed;
  reversed.reserve(utf8.size());
  const auto prepend = [&reversed](std::string_view bytes) {
    reversed.append(bytes.rbegin(), bytes.rend());
  };
  const auto following = [&reversed](size_t k) {
    return k < reversed.size() ? static_cast<unsigned char>(reversed[reversed.size() - 1 - k]) : -1;
  };
  std::string encoded;
  for (size_t n = pieces.size(); n > 0;) {
    if (isPlain(pieces[n - 1])) {
      // A run of ordinary code points goes through at once.
      size_t first = n - 1;
      while (first > 0 && isPlain(pieces[first - 1])) --first;
      encoded.clear();
      const size_t from = pieces[first].start;
      if (!encoder().convert(utf8.data() + from, pieces[n - 1].start + pieces[n - 1].length - from,
                             encoded)) {
        // Only a character this iconv cannot write fails; it becomes "?".
        for (size_t k = first; k < n; ++k)
          if (!encoder().convert(utf8.data() + pieces[k].start, pieces[k].length, encoded))
            encoded += '?';
      }
      prepend(encoded);
      n = first;
      continue;
    }
    const Piece& piece = pieces[--n];
    if (piece.c == kNotUtf8) {
      reversed += utf8[piece.start];  // not UTF-8 (a file name from elsewhere): kept as it is
    } else if (const PrivateUseForm* form = privateUseFormOf(piece.c)) {
      prepend({form->bytes, 4});
    } else {
      const auto byte = static_cast<unsigned char>(piece.c - kEscapeBase);
      if (startsCharacter(byte, following)) {
        const char form[4] = {static_cast<char>(kReservedLead), static_cast<char>(kReservedSecond),
                              static_cast<char>(byte), static_cast<char>(kReservedLast)};
        prepend({form, 4});
      } else {
        reversed += static_cast<char>(byte);
      }
    }
  }
  return Text(reversed.rbegin(), reversed.rend());
}

std::string codePointToUtf8(char32_t c) {
  std::string out;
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
  return out;
}

}  // namespace taotu
