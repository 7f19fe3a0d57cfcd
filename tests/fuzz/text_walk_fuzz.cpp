// findText, replaceAll and splitText against the character walk written out plainly: a match
// is tried only where a character starts, a byte of 0x80 or above takes the next byte along,
// and a lead byte standing last ends the walk. Input: haystack, needle, replacement, cut at
// zero bytes.
#include "services/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using taotu::Text;
using taotu::TextList;

// Where the walk stands after each step, until too few bytes remain for the needle.
struct Walk {
  const Text& t;
  size_t needle;
  size_t at = 0;
  bool going() const {
    if (t.size() - at < needle || at >= t.size()) return false;
    return !(at + 1 == t.size() && static_cast<unsigned char>(t[at]) >= 0x80);
  }
  size_t width() const {
    return static_cast<unsigned char>(t[at]) >= 0x80 && at + 1 < t.size() ? 2 : 1;
  }
  bool matches(const Text& needleText) const { return t.compare(at, needle, needleText) == 0; }
};

int plainFind(const Text& haystack, const Text& needle) {
  if (needle.empty()) return haystack.empty() ? -1 : 1;
  for (Walk walk{haystack, needle.size()}; walk.going(); walk.at += walk.width())
    if (walk.matches(needle)) return static_cast<int>(walk.at) + 1;
  return -1;
}

Text plainReplace(const Text& source, const Text& search, const Text& replacement) {
  if (source.empty() || search.empty()) return source;
  Text result;
  Walk walk{source, search.size()};
  while (walk.going()) {
    if (walk.matches(search)) {
      result += replacement;
      walk.at += search.size();
    } else {
      result.append(source, walk.at, walk.width());
      walk.at += walk.width();
    }
  }
  return result + source.substr(walk.at);
}

TextList plainSplit(const Text& t, const Text& delimiter) {
  if (t.empty()) return {};
  if (delimiter.empty()) return {t};
  TextList pieces;
  size_t start = 0;
  Walk walk{t, delimiter.size()};
  while (walk.going()) {
    if (walk.matches(delimiter)) {
      pieces.push_back(t.substr(start, walk.at - start));
      walk.at += delimiter.size();
      start = walk.at;
    } else {
      walk.at += walk.width();
    }
  }
  if (start < t.size()) pieces.push_back(t.substr(start));
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using taotu::fuzz::check;
  const std::vector<std::string> in = taotu::fuzz::pieces(data, size, 3);
  const Text &haystack = in[0], &needle = in[1], &replacement = in[2];
  check(taotu::findText(haystack, needle) == plainFind(haystack, needle), "findText walks");
  check(taotu::replaceAll(haystack, needle, replacement) ==
            plainReplace(haystack, needle, replacement),
        "replaceAll walks");
  check(taotu::splitText(haystack, needle) == plainSplit(haystack, needle), "splitText walks");
  return 0;
}
