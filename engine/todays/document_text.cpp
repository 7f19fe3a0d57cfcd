/*
 * Turns a fetched body into Text and says which charset it was. A UTF-8 byte-order mark decides
 * first. Next comes the first recognised charset that a <meta> within the first 4096 bytes
 * declares. Last, a guess: only text that has high bytes and is valid UTF-8 counts as UTF-8. UTF-8
 * bodies go through utf8ToText, and GBK bodies are returned byte for byte. declaredCharset
 * searches a lowercased copy of the head, so the case of tags and labels does not matter.
 */
#include "engine/todays/document_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/ascii.h"
#include "services/encoding.h"

namespace taotu {
namespace {

// Pages declare their charset in the head, which real pages open within this reach.
constexpr size_t kDeclarationReach = 4096;

std::string lowerCopy(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii::lower);
  return out;
}

// Any label outside these two families (for example "big5") gives nullopt, so that <meta> is
// passed over and a later one may still decide.
std::optional<Charset> charsetOfLabel(std::string_view label) {
  const std::string name = lowerCopy(label);
  if (name == "utf-8" || name == "utf8") return Charset::Utf8;
  if (name == "gbk" || name == "gb2312" || name == "gb18030" || name == "x-gbk" ||
      name == "cp936" || name == "windows-936")
    return Charset::Gbk;
  return std::nullopt;
}

// The charset the first <meta> that names one of ours declares: <meta charset="utf-8"> or
// <meta http-equiv="Content-Type" content="text/html; charset=gbk">.
std::optional<Charset> declaredCharset(const Text& text) {
  const std::string head = lowerCopy(std::string_view(text).substr(0, kDeclarationReach));
  for (size_t meta = head.find("<meta"); meta != std::string::npos;
       meta = head.find("<meta", meta + 5)) {
    // A tag with no '>' inside the reach runs to the end of the head.
    const size_t tagEnd = std::min(head.find('>', meta), head.size());
    const size_t name = head.find("charset", meta);
    // A "charset" found past this tag's '>' belongs to a later tag, which the loop reaches on its
    // own.
    if (name == std::string::npos || name > tagEnd) continue;
    // Seven is the length of "charset". Spaces, '=' and quotes are skipped, so in
    // content="text/html; charset=gbk" the label read is "gbk".
    size_t at = name + 7;
    while (at < tagEnd &&
           (head[at] == ' ' || head[at] == '=' || head[at] == '"' || head[at] == '\''))
      ++at;
    size_t end = at;
    while (end < tagEnd && (ascii::isAlnum(head[end]) || head[end] == '-' || head[end] == '_'))
      ++end;
    if (const auto charset = charsetOfLabel(std::string_view(head).substr(at, end - at)))
      return charset;
  }
  return std::nullopt;
}

bool hasHighByte(const Text& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c < 0; });
}

}  // namespace

DocumentText documentText(const Bytes& body) {
  const Text raw = bytesToText(body);
  // The three mark bytes are dropped before conversion, so they never reach the text.
  if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return {utf8ToText(raw.substr(3)), Charset::Utf8};
  if (const auto declared = declaredCharset(raw)) {
    if (*declared == Charset::Utf8) return {utf8ToText(raw), Charset::Utf8};
    // Every GBK-family label keeps the raw bytes, since Text already holds them in that form.
    return {raw, Charset::Gbk};
  }
  // Pure-ASCII text stays Gbk, which has the same bytes either way.
  if (hasHighByte(raw) && isUtf8(raw)) return {utf8ToText(raw), Charset::Utf8};
  return {raw, Charset::Gbk};
}

}  // namespace taotu
