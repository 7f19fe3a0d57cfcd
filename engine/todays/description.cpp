#include "engine/todays/description.h"

#include <algorithm>
#include <unordered_set>

#include "engine/todays/address_forms.h"
#include "engine/ascii.h"
#include "engine/markup.h"
#include "services/encoding.h"

namespace taotu {
namespace {

using namespace ascii;

// How far the walks look: from an address to its tag, from a name to its record.
constexpr size_t kReach = 4096;
// A name and the address (or protocol ternary) it gives fit in this.
constexpr size_t kValueReach = 1024;
// Real pages name one or two documents; a hostile one gets no more fetched than this.
constexpr size_t kMostDocuments = 8;

bool isNameByte(char c) {
  return isAlnum(c) || c == '_' || c == '$' || c == '-';
}

// The bytes between a name and the address it gives: white space, quotes in any form, ":",
// "=" and "(". Returns where the value starts.
size_t skipSeparators(std::string_view page, size_t at) {
  const size_t limit = std::min(page.size(), at + 64);
  while (at < limit) {
    if (page.compare(at, 6, "&quot;") == 0) {
      at += 6;
    } else if (page.compare(at, 2, "\\\"") == 0) {
      at += 2;
    } else if (isSpace(page[at]) || std::string_view("\"':=(").find(page[at]) != npos) {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// "descUrl" whose record (between the braces around it) also names "httpsDescUrl".
bool givesWayToHttps(std::string_view page, size_t at) {
  const size_t floor = at > kReach ? at - kReach : 0;
  const size_t open = page.substr(floor, at - floor).rfind('{');
  const size_t begin = open == npos ? floor : floor + open;
  const size_t end = std::min({page.find('}', at), at + kReach, page.size()});
  return page.substr(begin, end - begin).find("httpsDescUrl") != npos;
}

// The address a name gives: the one that follows it directly, or of a ternary on
// location.protocol the branch taken over https.
Text namedAddress(const Text& page, size_t at, const Text& pageAddress) {
  const size_t value = skipSeparators(page, at);
  const std::vector<FoundAddress> found =
      findAddresses(page.substr(value, kValueReach), pageAddress);
  if (found.empty()) return {};
  if (found[0].offset == 0) return found[0].address;
  const std::string_view condition = std::string_view(page).substr(value, found[0].offset);
  if (condition.find("location.protocol") == npos || condition.find('?') == npos) return {};
  // "https:" === location.protocol ? A : B, or location.protocol === 'http:' ? B : A.
  const bool comparesHttps = condition.find("https:") != npos;
  const bool negated = condition.find("!=") != npos;
  if (comparesHttps != negated || found.size() < 2) return found[0].address;
  return found[1].address;
}

// A description is never the item page itself or another item's.
bool isItemPage(const Text& address) {
  const size_t path = address.find('/', address.find("://") + 3);
  const std::string_view rest = path == npos ? "" : std::string_view(address).substr(path);
  return rest.find("/item.htm") != npos || rest.find("/offer/") != npos;
}

// The string literal whose opening quote stands at `quote`, its escapes undone (walking GBK
// characters, whose second byte may look like a quote or a backslash).
Text scriptString(std::string_view text, size_t quote) {
  const char closing = text[quote];
  Text out;
  for (size_t at = quote + 1; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.append(text.substr(at, 2));
      at += 2;
    } else if (c == closing) {
      break;
    } else if (c != '\\' || at + 1 == text.size()) {
      out += c;
      ++at;
    } else {
      const char escaped = text[at + 1];
      char32_t codePoint;
      if (escaped == 'n' || escaped == 'r' || escaped == 't') {
        out += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : '\t';
        at += 2;
      } else if (const size_t length = unicodeEscape(text, at, codePoint)) {
        if (codePoint != 0) out += utf8ToText(codePointToUtf8(codePoint));
        at += length;
      } else if (escaped == '"' || escaped == '\'' || escaped == '\\' || escaped == '/') {
        out += escaped;
        at += 2;
      } else {
        ++at;  // any other escape, a line continuation too, stands for what follows it
      }
    }
  }
  return out;
}

// The string under "key" in a JSON object: "key" : "…".
bool jsonString(std::string_view text, std::string_view key, Text& value) {
  for (size_t at = text.find(key); at != npos; at = text.find(key, at + key.size())) {
    size_t colon = at + key.size();
    while (colon < text.size() && isSpace(text[colon])) ++colon;
    if (colon == text.size() || text[colon] != ':') continue;
    size_t quote = colon + 1;
    while (quote < text.size() && isSpace(text[quote])) ++quote;
    if (quote == text.size() || text[quote] != '"') continue;
    value = scriptString(text, quote);
    return true;
  }
  return false;
}

// Where each address of a description stands: in which <img> tag, as its attribute or as
// the text after it.
struct ImgTag {
  size_t begin = 0;  // its "<"
  bool hasSrc = false;
  int lazy = -1;  // the address that is the lazy image's real picture
};

struct Layout {
  std::vector<FoundAddress> found;
  std::vector<Text> full;    // each address at full size
  std::vector<int> tag;      // each address's <img>, or -1
  std::vector<bool> asText;  // written as the tag's element text
  std::vector<ImgTag> tags;
};

bool isImgTag(std::string_view html, size_t lt) {
  return startsWithNoCase(html, lt, "<img") && (lt + 4 == html.size() || isSpace(html[lt + 4]) ||
                                                html[lt + 4] == '>' || html[lt + 4] == '/');
}

// The "<" of the tag that holds `at`, when `at` is inside a tag.
size_t tagAround(std::string_view html, size_t at) {
  const size_t floor = at > kReach ? at - kReach : 0;
  for (size_t k = at; k > floor; --k) {
    if (html[k - 1] == '>') return npos;
    if (html[k - 1] == '<') return k - 1;
  }
  return npos;
}

bool hasSrcAttribute(std::string_view html, size_t lt) {
  const std::string_view tag = html.substr(lt, std::min(html.find('>', lt), lt + kReach) - lt);
  for (size_t at = findNoCase(tag, "src"); at != npos; at = findNoCase(tag, "src", at + 3)) {
    size_t after = at + 3;
    while (after < tag.size() && isSpace(tag[after])) ++after;
    if (isSpace(tag[at - 1]) && after < tag.size() && tag[after] == '=') return true;
  }
  return false;
}

bool isPicture(const Text& full) {
  return !pictureKind(full).empty() && !isSpacer(full);
}

Layout layoutOf(const Text& html, const Text& documentAddress) {
  Layout layout;
  layout.found = findAddresses(html, documentAddress);
  const size_t count = layout.found.size();
  layout.full.resize(count);
  layout.tag.assign(count, -1);
  layout.asText.assign(count, false);
  for (size_t i = 0; i < count; ++i) {
    const FoundAddress& found = layout.found[i];
    layout.full[i] = fullSizeAddress(found.address);
    size_t lt = tagAround(html, found.offset);
    if (found.context == AddressContext::ElementText) {
      size_t gt = found.offset;
      while (gt > 0 && isSpace(html[gt - 1])) --gt;
      lt = gt > 0 ? tagAround(html, gt - 1) : npos;
      layout.asText[i] = lt != npos;
    }
    if (lt == npos || !isImgTag(html, lt)) {
      layout.asText[i] = false;
      continue;
    }
    if (layout.tags.empty() || layout.tags.back().begin != lt)
      layout.tags.push_back({lt, hasSrcAttribute(html, lt), -1});
    ImgTag& tag = layout.tags.back();
    layout.tag[i] = static_cast<int>(layout.tags.size() - 1);
    if (tag.lazy < 0 && found.context == AddressContext::LazyAttribute && isPicture(layout.full[i]))
      tag.lazy = static_cast<int>(i);
  }
  return layout;
}

// An address a lazy image's real picture stands in for: another address of its tag that is
// no picture of its own (a spacer, the site's loading picture, the same picture again). A
// seller's different picture in the same tag stays itself.
bool isPlaceholder(const Layout& layout, size_t i) {
  if (layout.tag[i] < 0) return false;
  const int lazy = layout.tags[layout.tag[i]].lazy;
  if (lazy < 0 || lazy == static_cast<int>(i)) return false;
  const Text& full = layout.full[i];
  return !isPicture(full) || isSiteChrome(full) || full == layout.full[lazy];
}

Text escapedForHtml(const Text& text) {
  Text out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct Edit {
  size_t offset;
  size_t length;
  Text with;
};

Text applyEdits(const Text& text, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
  Text out;
  size_t at = 0;
  for (const Edit& edit : edits) {
    out.append(text, at, edit.offset - at);
    out += edit.with;
    at = edit.offset + edit.length;
  }
  out.append(text, at, Text::npos);
  return out;
}

// The page declares the charset its bytes are in: every <meta> charset made gb18030, or one
// put in the head; a fragment gets a whole page around it.
Text completePage(const Text& body) {
  const size_t html = findNoCase(body, "<html");
  if (html == npos) {
    return concatText(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gb18030\">\n<title>宝贝描述</title>\n"
        "</head>\n<body>\n",
        body, "\n</body>\n</html>\n");
  }
  std::vector<Edit> edits;
  for (size_t meta = findNoCase(body, "<meta"); meta != npos;
       meta = findNoCase(body, "<meta", meta + 5)) {
    const size_t end = std::min(body.find('>', meta), body.size());
    const size_t name = findNoCase(std::string_view(body).substr(0, end), "charset", meta);
    if (name == npos) continue;
    size_t label = name + 7;
    while (label < end && (isSpace(body[label]) || body[label] == '=' || body[label] == '"' ||
                           body[label] == '\''))
      ++label;
    size_t labelEnd = label;
    while (labelEnd < end && isNameByte(body[labelEnd])) ++labelEnd;
    edits.push_back({label, labelEnd - label, "gb18030"});
  }
  if (edits.empty()) {
    const size_t head = findNoCase(body, "<head");
    const size_t after = body.find('>', head == npos ? html : head);
    edits.push_back({after == npos ? body.size() : after + 1, 0, "\n<meta charset=\"gb18030\">"});
  }
  return applyEdits(body, std::move(edits));
}

// Where a <script> element whose name ends at `from` ends: after its "</script>", or at the
// text's end when it is never closed.
size_t scriptEnd(std::string_view text, size_t from) {
  for (size_t close = findNoCase(text, "</script", from); close != npos;
       close = findNoCase(text, "</script", close + 8)) {
    const size_t after = close + 8;
    if (after < text.size() && !isSpace(text[after]) && text[after] != '/' && text[after] != '>')
      continue;
    const size_t gt = text.find('>', after);
    return gt == npos ? text.size() : gt + 1;
  }
  return text.size();
}

// The character at `at` of an attribute value as a browser reads it (a character reference
// decoded), and how many bytes it took.
size_t valueCharacter(std::string_view value, size_t at, char32_t& c) {
  c = static_cast<unsigned char>(value[at]);
  if (value[at] != '&') return 1;
  if (startsWithNoCase(value, at, "&#")) {
    const bool hex = startsWithNoCase(value, at, "&#x");
    size_t end = at + (hex ? 3 : 2);
    char32_t code = 0;
    const size_t digitsBegin = end;
    for (; end < value.size() && end - digitsBegin < 8; ++end) {
      const int digit = hex ? hexValue(value[end]) : isDigit(value[end]) ? value[end] - '0' : -1;
      if (digit < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (end == digitsBegin) return 1;
    c = code;
    return end + (end < value.size() && value[end] == ';' ? 1 : 0) - at;
  }
  for (const auto& [name, meaning] : {std::pair<std::string_view, char32_t>{"&colon;", ':'},
                                      {"&tab;", '\t'},
                                      {"&newline;", '\n'}}) {
    if (!startsWithNoCase(value, at, name)) continue;
    c = meaning;
    return name.size();
  }
  return 1;
}

// An attribute value that runs code when followed: a javascript: or vbscript: address as a
// browser reads it (references decoded, tabs and line breaks dropped, leading blanks ignored),
// or a data: document anywhere but in a picture.
bool runsCode(std::string_view value, bool picture) {
  std::string scheme;
  for (size_t at = 0; at < value.size() && scheme.size() < 12;) {
    char32_t c;
    at += valueCharacter(value, at, c);
    if (c == '\t' || c == '\n' || c == '\r' || (c <= 0x20 && scheme.empty())) continue;
    if (c >= 0x80) break;
    scheme += lower(static_cast<char>(c));
    if (c == ':') break;
  }
  return scheme == "javascript:" || scheme == "vbscript:" || (!picture && scheme == "data:");
}

bool isHarmful(std::string_view name, std::string_view value, bool picture) {
  return startsWithNoCase(name, 0, "on") || nameIs(name, "srcdoc") || runsCode(value, picture);
}

// Copies the tag whose "<" is at `lt` and whose name ends at `nameEnd`, read as a browser's
// tokenizer reads it, without its event attributes (on…), srcdoc and addresses that run
// code. Returns where the tag ends.
size_t copyTag(std::string_view text, size_t lt, size_t nameEnd, bool picture, Text& out) {
  out.append(text.substr(lt, nameEnd - lt));
  size_t at = nameEnd;
  while (at < text.size()) {
    size_t name = at;
    while (name < text.size() && (isSpace(text[name]) || text[name] == '/')) ++name;
    if (name == text.size() || text[name] == '>') {
      const size_t end = std::min(name + 1, text.size());
      out.append(text.substr(at, end - at));
      return end;
    }
    size_t nameEnd = name + 1;  // a name may begin with any byte, "=" too
    while (nameEnd < text.size() && !isSpace(text[nameEnd]) && text[nameEnd] != '/' &&
           text[nameEnd] != '>' && text[nameEnd] != '=')
      ++nameEnd;
    size_t end = nameEnd;
    std::string_view value;
    size_t equals = nameEnd;
    while (equals < text.size() && isSpace(text[equals])) ++equals;
    if (equals < text.size() && text[equals] == '=') {
      size_t begin = equals + 1;
      while (begin < text.size() && isSpace(text[begin])) ++begin;
      if (begin < text.size() && (text[begin] == '"' || text[begin] == '\'')) {
        const size_t close = text.find(text[begin], begin + 1);
        end = close == npos ? text.size() : close + 1;
        value = text.substr(begin + 1, (close == npos ? text.size() : close) - begin - 1);
      } else {
        end = begin;
        while (end < text.size() && !isSpace(text[end]) && text[end] != '>') ++end;
        value = text.substr(begin, end - begin);
      }
    }
    // A dropped attribute takes the blank before it along.
    if (!isHarmful(text.substr(name, nameEnd - name), value, picture))
      out.append(text.substr(at, end - at));
    at = end;
  }
  return text.size();
}

// The description with every address pointing at its local file or written absolute.
Text localised(const Text& html, const Text& documentAddress,
               const LocalReference& localReference) {
  const Layout layout = layoutOf(html, documentAddress);
  const auto reference = [&](size_t i) {
    if (isPicture(layout.full[i])) {
      Text local = localReference(layout.full[i]);
      if (!local.empty()) return escapedForHtml(local);
    }
    return escapedForHtml(layout.found[i].address);
  };
  std::vector<Edit> edits;
  std::vector<Text> srcOf(layout.tags.size());
  for (size_t i = 0; i < layout.found.size(); ++i) {
    const int tag = layout.tag[i];
    const Text with =
        reference(isPlaceholder(layout, i) ? static_cast<size_t>(layout.tags[tag].lazy) : i);
    const FoundAddress& found = layout.found[i];
    if (layout.asText[i]) {
      edits.push_back({found.offset, found.length, {}});
      if (srcOf[tag].empty()) srcOf[tag] = with;
    } else {
      edits.push_back({found.offset, found.length, with});
    }
  }
  for (size_t t = 0; t < layout.tags.size(); ++t) {
    const ImgTag& tag = layout.tags[t];
    if (tag.hasSrc) continue;
    const Text src = tag.lazy >= 0 ? reference(static_cast<size_t>(tag.lazy)) : srcOf[t];
    if (!src.empty()) edits.push_back({tag.begin + 4, 0, concatText(" src=\"", src, "\"")});
  }
  return applyEdits(html, std::move(edits));
}

}  // namespace

TextList descriptionAddresses(const Text& page, const Text& pageAddress) {
  struct Named {
    size_t at;
    Text address;
  };
  std::vector<Named> named;
  for (std::string_view name : {"g_config.dynamicScript(", "descUrl", "httpsDescUrl", "apiItemDesc",
                                "detailUrl", "data-tfs-url"}) {
    for (size_t at = page.find(name); at != npos; at = page.find(name, at + name.size())) {
      const size_t end = at + name.size();
      if ((at > 0 && isNameByte(page[at - 1])) || (end < page.size() && isNameByte(page[end])))
        continue;  // part of a longer name
      if (name == "descUrl" && givesWayToHttps(page, at)) continue;
      Text address = namedAddress(page, end, pageAddress);
      if (!address.empty() && !isItemPage(address)) named.push_back({at, std::move(address)});
    }
  }
  std::stable_sort(named.begin(), named.end(),
                   [](const Named& a, const Named& b) { return a.at < b.at; });
  TextList addresses;
  std::unordered_set<Text> taken;
  for (Named& one : named) {
    if (addresses.size() == kMostDocuments) break;
    if (taken.insert(one.address).second) addresses.push_back(std::move(one.address));
  }
  return addresses;
}

Text descriptionHtml(const Text& document) {
  size_t at = 0;
  while (at < document.size() && isSpace(document[at])) ++at;
  if (document.compare(at, 4, "var ") == 0) {
    at += 4;
    while (at < document.size() && (isSpace(document[at]) || isNameByte(document[at]))) ++at;
    if (at == document.size() || document[at] != '=') return document;
    ++at;
    while (at < document.size() && isSpace(document[at])) ++at;
    if (at < document.size() && (document[at] == '\'' || document[at] == '"'))
      return scriptString(document, at);
  }
  Text content;
  if (at < document.size() && document[at] == '{' &&
      (jsonString(std::string_view(document).substr(at), "\"content\"", content) ||
       jsonString(std::string_view(document).substr(at), "\"desc\"", content)))
    return content;
  return document;
}

std::vector<PictureCandidate> descriptionPictures(const Text& html, const Text& documentAddress) {
  const Layout layout = layoutOf(html, documentAddress);
  std::vector<PictureCandidate> pictures;
  std::unordered_set<Text> taken;
  for (size_t i = 0; i < layout.found.size(); ++i) {
    if (isPlaceholder(layout, i) || !isPicture(layout.full[i]) ||
        !taken.insert(layout.full[i]).second)
      continue;
    pictures.push_back({layout.full[i], pictureKind(layout.full[i])});
  }
  return pictures;
}

Text composeDescriptionPage(const Text& html, const Text& documentAddress,
                            const LocalReference& localReference) {
  return completePage(withoutScripts(localised(html, documentAddress, localReference)));
}

Text composeDescriptionPage(const std::vector<DescriptionDocument>& documents,
                            const LocalReference& localReference) {
  Text body;
  for (const DescriptionDocument& document : documents) {
    if (!body.empty()) body += "\n";
    body += localised(document.html, document.address, localReference);
  }
  return completePage(withoutScripts(body));
}

Text withoutScripts(const Text& html) {
  const std::string_view text(html);
  Text out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lt = text.find('<', at);
    if (lt == npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, lt - at));
    const bool closing = lt + 1 < text.size() && text[lt + 1] == '/';
    const size_t nameBegin = lt + (closing ? 2 : 1);
    if (nameBegin >= text.size() || !isAlpha(text[nameBegin])) {
      out += '<';
      at = lt + 1;
      continue;
    }
    const size_t nameEnd = std::min(text.find_first_of(" \t\n\r\f/>", nameBegin), text.size());
    const std::string_view name = text.substr(nameBegin, nameEnd - nameBegin);
    if (closing || !nameIs(name, "script")) {
      at = copyTag(text, lt, nameEnd, nameIs(name, "img") || nameIs(name, "source"), out);
      continue;
    }
    at = scriptEnd(text, nameEnd);
    // What stood before the element must not open a tag with what follows it.
    if (out.ends_with("<")) {
      out.replace(out.size() - 1, 1, "&lt;");
    } else if (out.ends_with("</")) {
      out.replace(out.size() - 2, 1, "&lt;");
    }
  }
  return out;
}

}  // namespace taotu
