#include "engine/original/links.h"

#include <algorithm>

#include "services/encoding.h"
#include "services/pattern.h"

namespace taotu {

const Text linkPattern = "http(.*?)\"";
const Text sheetImagePattern = "http:\\/\\/(.*?)\\)";

// "_310x310.jpg" stands twice; removing it again finds nothing, which keeps the order honest.
const TextList itemPageSuffixes = {
    "_60x60.jpg",   "_230x230.jpg", "_180x180.jpg", "_310x310.jpg", "_130x130.jpg",
    "_240x240.jpg", "_270x270.jpg", "_50x50.jpg",   "_150x150.jpg", "_60x60q90.jpg",
    "_30x30.jpg",   "_40x40.jpg",   "_120x120.jpg", "_310x310.jpg", "_64x64.jpg",
};
const TextList pageLinkSuffixes = {"_30x30.jpg", "_160x160.jpg", "_40x40.jpg"};

TextList harvestLinks(const Text& text, const Text& pattern) {
  Pattern compiled;
  compilePattern(compiled, pattern);
  TextList links;
  for (const Match& match : searchAll(compiled, text)) links.push_back(matchText(match, text));
  return links;
}

Text stripQuotes(const Text& link) {
  return replaceAll(replaceAll(replaceAll(link, ")"), "'"), "\"");
}

Text stripThumbSuffixes(const Text& link, const TextList& suffixes) {
  Text stripped = link;
  for (const Text& suffix : suffixes) stripped = replaceAll(stripped, suffix);
  return replaceAll(stripped, "_.webp");
}

bool isImageLink(const Text& link) {
  return findText(link, ".jpg") > 0 || findText(link, ".gif") > 0 || findText(link, ".png") > 0;
}

Text imageKind(const Text& link) {
  if (findText(link, ".jpg") > 0) return ".jpg";
  if (findText(link, ".gif") > 0) return ".gif";
  return ".png";
}

Text fileNameFromAddress(const Text& address) {
  const TextList pieces = splitText(address, "/");
  return itemAt(pieces, itemCount(pieces));
}

Text folderWithBackslash(const Text& folder) {
  // The last character, not the last byte: 126 GBK characters (乗, 淺 …) end in byte 0x5C,
  // and a folder ending in one still needs its backslash.
  size_t last = 0;
  for (size_t at = 0; at < folder.size();) {
    last = at;
    at += static_cast<unsigned char>(folder[at]) >= 0x80 ? 2 : 1;
  }
  // Bytes that do not decode (0x80, 0xFF, a lone lead) can pair differently in the file
  // layer's decoding; only a backslash that decodes as one is a separator.
  const std::string decoded = textToUtf8(folder);
  if (!folder.empty() && folder[last] == '\\' && decoded.ends_with('\\')) return folder;
  const Text joined = concatText(folder, "\\");
  // Such a byte standing last would take the backslash along as its second byte; the folder
  // is then written in the form that keeps the backslash a separator.
  const std::string meant = decoded + "\\";
  return textToUtf8(joined) == meant ? joined : utf8ToText(meant);
}

Text withoutSeparators(const Text& name) {
  // Decode first: only then is it sure which bytes the file system takes for separators
  // (a GBK character's second byte may be 0x5C).
  std::string decoded = textToUtf8(name);
  std::replace(decoded.begin(), decoded.end(), '\\', '_');
  std::replace(decoded.begin(), decoded.end(), '/', '_');
  return utf8ToText(decoded);
}

Text pathElement(const Text& name) {
  const Text element = withoutSeparators(name);
  if (element.empty() || element == "." || element == "..") return {};
  return element;
}

}  // namespace taotu
