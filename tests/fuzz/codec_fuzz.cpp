// The codec both ways. Any bytes as a Text: the way out gives well-formed UTF-8 that comes
// back byte for byte. The same bytes read as a string of code points, drawn mostly from the
// escape range, the private-use code points without GB18030 bytes and digits: the way in is
// exact. And any bytes at all as UTF-8: the way in gives a Text and never fails.
#include "services/encoding.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Each piece of the input picks a kind of code point with its first byte.
std::string codePointsFrom(const uint8_t* data, size_t size) {
  static const char32_t privateUse[] = {0xE78D, 0xE796, 0xE816, 0xE818, 0xE81E,  0xE831,
                                        0xE83B, 0xE855, 0xE864, 0xFE10, 0x20087, 0x9FB4};
  static const char32_t near[] = {'0', '9', 0x6DFA, 0x4E2D, 0x80, 0x10000, '\\', 'a'};
  std::string out;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t kind = data[i], value = data[i + 1];
    char32_t c = 0xF780 + (value & 0x7F);
    if (kind % 4 == 1) c = privateUse[value % std::size(privateUse)];
    if (kind % 4 == 2) c = near[value % std::size(near)];
    if (kind % 4 == 3 && i + 3 < size) {
      c = (static_cast<char32_t>(value) << 16 | data[i + 2] << 8 | data[i + 3]) % 0x110000;
      i += 2;
      if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) continue;
    }
    out += taotu::codePointToUtf8(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using taotu::fuzz::check;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const taotu::Text text = taotu::bytesToText(taotu::Bytes(bytes.begin(), bytes.end()));
  const std::string out = taotu::textToUtf8(text);
  check(taotu::fuzz::isWellFormedUtf8(out), "the way out gives well-formed UTF-8");
  check(taotu::utf8ToText(out) == text, "every Text comes back");

  const std::string in = codePointsFrom(data, size);
  check(taotu::textToUtf8(taotu::utf8ToText(in)) == in, "every valid UTF-8 comes back");

  const taotu::Text any = taotu::utf8ToText(bytes);
  check(any.find('\0') == std::string::npos, "a Text holds no zero byte");
  return 0;
}
