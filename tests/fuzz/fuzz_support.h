// What the fuzz targets share: a check that ends the run as a crash does, and the input cut
// into the pieces a target reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace taotu::fuzz {

inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// The input cut at its zero bytes into at most `count` pieces; missing pieces are empty.
inline std::vector<std::string> pieces(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> cut(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && cut.size() < count) {
      cut.emplace_back();
    } else {
      cut.back() += static_cast<char>(data[i]);
    }
  }
  cut.resize(count);
  return cut;
}

inline bool isWellFormedUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t length = b < 0x80                 ? 1
                          : b >= 0xC2 && b <= 0xDF ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > s.size()) return false;
    unsigned long c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace taotu::fuzz
