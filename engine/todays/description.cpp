#include "engine/todays/description.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/ascii.h"
#include "engine/markup.h"
#include "engine/todays/address_forms.h"
#include "engine/todays/picture_identity.h"
#include "engine/text_edits.h"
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

// Where the statement whose value `found` was read from ends: the first ",", ";", ")", "}",
// "]" or line end that no address holds.
size_t statementEnd(std::string_view value, const std::vector<FoundAddress>& found) {
  size_t at = 0;
  for (const FoundAddress& address : found) {
    const size_t stop = value.find_first_of(",;)}]\n", at);
    if (stop < address.offset) return stop;
    at = std::max(at, address.offset + address.length);
  }
  return std::min(value.find_first_of(",;)}]\n", at), value.size());
}

// The address a name gives: the one that follows it directly, or of a ternary on
// location.protocol the branch taken over https.
Text namedAddress(const Text& page, size_t at, const Text& pageAddress) {
  const size_t value = skipSeparators(page, at);
  const Text text = page.substr(value, kValueReach);
  std::vector<FoundAddress> found = findAddresses(text, pageAddress);
  // Only what the statement naming it gives: not an address further down the page.
  const size_t end = statementEnd(text, found);
  std::erase_if(found, [end](const FoundAddress& one) { return one.offset >= end; });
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
  size_t begin = 0;      // its "<"
  size_t src = npos;     // its src attribute's value: where it starts …
  size_t srcLength = 0;  // … and its length
  int lazy = -1;         // the address that is the lazy image's real picture
};

struct Layout {
  std::vector<FoundAddress> found;
  std::vector<Text> full;    // each address at full size
  std::vector<int> tag;      // each address's <img>, or -1
  std::vector<bool> asText;  // written as the tag's element text
  std::vector<bool> copy;    // a saved page's copy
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

// The value of the tag's src attribute, inside its quotes: where it starts (npos when the tag
// has none) and its length.
std::pair<size_t, size_t> srcValue(std::string_view html, size_t lt) {
  const std::string_view tag = html.substr(lt, std::min(html.find('>', lt), lt + kReach) - lt);
  for (size_t at = findNoCase(tag, "src"); at != npos; at = findNoCase(tag, "src", at + 3)) {
    size_t value = at + 3;
    while (value < tag.size() && isSpace(tag[value])) ++value;
    if (!isSpace(tag[at - 1]) || value == tag.size() || tag[value] != '=') continue;
    ++value;
    while (value < tag.size() && isSpace(tag[value])) ++value;
    const char quote =
        value < tag.size() && (tag[value] == '"' || tag[value] == '\'') ? tag[value] : 0;
    const size_t end = quote ? std::min(tag.find(quote, value + 1), tag.size())
                             : std::min(tag.find_first_of(" \t\r\n/", value), tag.size());
    if (quote) ++value;
    return {lt + value, std::max(end, value) - value};
  }
  return {npos, 0};
}

bool isPicture(const Text& full) {
  return !pictureKind(full).empty() && !isSpacer(full);
}

Layout layoutOf(const Text& html, const Text& documentAddress, const SavedCopies& copies) {
  Layout layout;
  layout.found = findAddresses(html, documentAddress, copies);
  const size_t count = layout.found.size();
  layout.copy.resize(count);
  for (size_t i = 0; i < count; ++i) layout.copy[i] = copies.holds(layout.found[i].address);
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
    if (layout.tags.empty() || layout.tags.back().begin != lt) {
      const auto [src, srcLength] = srcValue(html, lt);
      layout.tags.push_back({lt, src, srcLength, -1});
    }
    ImgTag& tag = layout.tags.back();
    layout.tag[i] = static_cast<int>(layout.tags.size() - 1);
    if (tag.lazy < 0 && found.context == AddressContext::LazyAttribute && isPicture(layout.full[i]))
      tag.lazy = static_cast<int>(i);
  }
  return layout;
}

// An address a lazy image's real picture stands in for: another address of its tag that is
// no picture of its own (a spacer, the site's loading picture, a saved page's copy, the same
// picture again). A seller's different picture in the same tag stays itself.
bool isPlaceholder(const Layout& layout, size_t i) {
  if (layout.tag[i] < 0) return false;
  const int lazy = layout.tags[layout.tag[i]].lazy;
  if (lazy < 0 || lazy == static_cast<int>(i)) return false;
  const Text& full = layout.full[i];
  return !isPicture(full) || isSiteChrome(full) || layout.copy[i] || full == layout.full[lazy];
}

// The description with every address pointing at its local file or written absolute.
Text localised(const Text& html, const Text& documentAddress, const SavedCopies& copies,
               const LocalReference& localReference) {
  const Layout layout = layoutOf(html, documentAddress, copies);
  const auto reference = [&](size_t i) {
    if (isPicture(layout.full[i])) {
      Text local = localReference(layout.full[i]);
      if (!local.empty()) return escapedForHtml(local);
    }
    // A copy not stored keeps the reference the browser wrote.
    if (layout.copy[i]) return Text(html.substr(layout.found[i].offset, layout.found[i].length));
    return escapedForHtml(layout.found[i].address);
  };
  std::vector<TextEdit> edits;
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
    if (tag.src != npos) {
      // A lazy image's placeholder that is no address (a saved page's own copy "./x_files/…",
      // a data: picture) gives way to its real picture as well.
      const bool found = std::any_of(layout.found.begin(), layout.found.end(),
                                     [&tag](const FoundAddress& a) { return a.offset == tag.src; });
      if (tag.lazy >= 0 && !found)
        edits.push_back({tag.src, tag.srcLength, reference(static_cast<size_t>(tag.lazy))});
      continue;
    }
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

std::vector<PictureCandidate> descriptionPictures(const Text& html, const Text& documentAddress,
                                                  const SavedCopies& copies) {
  const Layout layout = layoutOf(html, documentAddress, copies);
  std::vector<PictureCandidate> pictures;
  std::unordered_map<Text, size_t> byIdentity;
  std::unordered_set<size_t> copied;  // pictures named so far only by a copy
  for (size_t i = 0; i < layout.found.size(); ++i) {
    const Text& full = layout.full[i];
    if (isPlaceholder(layout, i) || !isPicture(full)) continue;
    const bool copy = layout.copy[i];
    const auto [at, added] = byIdentity.emplace(pictureIdentity(full), pictures.size());
    if (added) {
      if (copy) copied.insert(pictures.size());
      pictures.push_back({copy ? layout.found[i].address : full, pictureKind(full)});
      continue;
    }
    PictureCandidate& known = pictures[at->second];
    if (copy) continue;
    if (copied.erase(at->second) > 0) {
      known.address = full;  // a web address wins over the copy
    } else if (full != known.address && std::find(known.alternates.begin(), known.alternates.end(),
                                                  full) == known.alternates.end())
      known.alternates.push_back(full);
  }
  return pictures;
}

Text composeDescriptionPage(const Text& html, const Text& documentAddress,
                            const LocalReference& localReference) {
  return safePage(localised(html, documentAddress, {}, localReference));
}

Text composeDescriptionPage(const std::vector<DescriptionDocument>& documents,
                            const LocalReference& localReference) {
  Text body;
  for (const DescriptionDocument& document : documents) {
    if (!body.empty()) body += "\n";
    body += localised(document.html, document.address, document.copies, localReference);
  }
  return safePage(body);
}

}  // namespace taotu
