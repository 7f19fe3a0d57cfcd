/*
 * Reads an item's title, shop, price and choices from a page's markup and embedded script data,
 * without a full parser. A small scanner (valueAfter, valueEnd, members, elements) walks script
 * records and lists by quotes and bracket depth. It steps over both bytes of any character whose
 * first byte is high, so a second byte is never taken for a quote or bracket. markupFacts fills
 * fields from tagged boxes first, and scriptChoices then adds choices. Script title keys override
 * the markup title, while script shop and price fill only gaps. Values stop at 512 bytes and scans
 * at 64 KiB.
 */
#include "engine/todays/item_facts.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "engine/ascii.h"
#include "engine/markup.h"
#include "engine/todays/address_forms.h"
#include "engine/todays/links.h"
#include "engine/todays/script_keys.h"
#include "services/encoding.h"

namespace taotu {
namespace {

using namespace ascii;

// No fact is longer; a hostile page's endless value is cut here.
constexpr size_t kLongestFact = 512;
// How far a record of script data is read.
constexpr size_t kLongestRecord = 64 * 1024;

// A byte that starts a two-byte character: the next one may look like a delimiter.
bool leads(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

Text collapsed(std::string_view text) {
  Text out;
  bool space = false;
  // Whitespace runs become one space, and leading and trailing whitespace disappears because a
  // pending space is written only before a following character. Example: "  红  色 " gives "红 色".
  for (size_t at = 0; at < text.size() && out.size() < kLongestFact; ++at) {
    if (isSpace(text[at])) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += text[at];
    // A two-byte character is copied whole, so a trail byte is never tested as whitespace.
    if (leads(text[at]) && at + 1 < text.size()) out += text[++at];
  }
  return out;
}

// Character references a title or name is written with.
Text withoutReferences(const Text& text) {
  Text out = text;
  // "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" and not "<".
  for (const auto& [reference, character] :
       {std::pair<std::string_view, std::string_view>{"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&nbsp;", " "},
        {"&yen;", "￥"},
        {"&amp;", "&"}})
    out = replaceAll(out, Text(reference), Text(character));
  return out;
}

// The string of script data whose opening quote is at `at`, its escapes undone.
Text scriptString(std::string_view t, size_t at) {
  // This also gives empty for a string with no closing quote, or one that reaches kLongestFact
  // before it.
  if (at >= t.size() || (t[at] != '"' && t[at] != '\'')) return {};
  const char quote = t[at];
  Text out;
  for (size_t i = at + 1; i < t.size() && out.size() < kLongestFact; ++i) {
    const char c = t[i];
    if (c == quote) return collapsed(out);
    if (leads(c) && i + 1 < t.size()) {
      out += c;
      out += t[++i];
    } else if (c == '\\' && i + 1 < t.size()) {
      char32_t point = 0;
      // A Unicode escape becomes its character through UTF-8. Any other escape keeps the escaped
      // character ("\"" gives a quote), except \n, \t and \r, which become a space.
      const size_t length = unicodeEscape(t, i, point);
      if (length > 0) {
        out += utf8ToText(codePointToUtf8(point));
        i += length - 1;
      } else {
        const char next = t[++i];
        out += next == 'n' || next == 't' || next == 'r' ? ' ' : next;
      }
    } else {
      out += c;
    }
  }
  return {};
}

// Where the value after a key's ":" starts, or npos.
size_t valueAfter(std::string_view t, size_t at) {
  while (at < t.size() && isSpace(t[at])) ++at;
  if (at >= t.size() || t[at] != ':') return npos;
  ++at;
  while (at < t.size() && isSpace(t[at])) ++at;
  return at < t.size() ? at : npos;
}

// The end of the script value starting at `at`: a string, a record or list, or a bare word.
size_t valueEnd(std::string_view t, size_t at) {
  // Returns the limit when nothing closes within 64 KiB.
  const size_t limit = std::min(t.size(), at + kLongestRecord);
  int depth = 0;
  char quote = 0;
  for (size_t i = at; i < limit; ++i) {
    const char c = t[i];
    if (leads(c)) {
      ++i;
    } else if (quote) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
        if (depth == 0) return i + 1;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // A closing bracket that takes depth below zero means the value was a bare word inside a
      // record. The end is then the bracket itself: in "5}" the end is at '}'.
      if (--depth <= 0) return depth == 0 ? i + 1 : i;
    } else if (depth == 0 && (c == ',' || c == ';' || c == '<')) {
      return i;
    }
  }
  return limit;
}

// Each member of the record opening at `open` (quoted or bare keys), with where its value starts.
void members(std::string_view t, size_t open,
             const std::function<void(std::string_view, size_t)>& each) {
  // Members are read only up to the record's own end. The walk stops at the first member it cannot
  // read: an empty key, no ':' after the key, or a value past the end.
  const size_t end = valueEnd(t, open);
  size_t at = open + 1;
  while (at < end) {
    while (at < end && (isSpace(t[at]) || t[at] == ',')) ++at;
    size_t keyBegin = at, keyEnd = at;
    if (at < end && (t[at] == '"' || t[at] == '\'')) {
      keyBegin = at + 1;
      // A quoted key ends at the next matching quote, with no escapes considered.
      keyEnd = t.find(t[at], keyBegin);
      if (keyEnd == npos || keyEnd >= end) return;
      at = keyEnd + 1;
    } else {
      while (at < end && (isAlnum(t[at]) || t[at] == '_' || t[at] == '$')) ++at;
      keyEnd = at;
    }
    const size_t value = valueAfter(t, at);
    if (keyEnd == keyBegin || value == npos || value >= end) return;
    each(t.substr(keyBegin, keyEnd - keyBegin), value);
    // A value that ends where it starts (a stray "}" or ";") still moves the walk on.
    at = std::max(valueEnd(t, value), value + 1);
  }
}

// Each element of the list opening at `open`, by where it starts.
void elements(std::string_view t, size_t open, const std::function<void(size_t)>& each) {
  const size_t end = valueEnd(t, open);
  for (size_t at = open + 1; at < end;) {
    while (at < end && (isSpace(t[at]) || t[at] == ',')) ++at;
    // A ']' at an element's start closes the list, which covers a trailing comma.
    if (at >= end || t[at] == ']') return;
    each(at);
    at = std::max(valueEnd(t, at), at + 1);
  }
}

bool oneOf(std::string_view key, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// A picture address as script data or a style writes it, full size; empty for none.
Text pictureAddress(std::string_view written, const Text& pageAddress,
                    const SavedCopies& copies = {}) {
  for (const FoundAddress& found : findAddresses(Text(written), pageAddress, copies)) {
    Text full = fullSizeAddress(found.address);
    // The first found address whose full-size form is a picture wins. An address that copies holds
    // is kept as written, so the saved copy is used; any other is given full size.
    if (!pictureKind(full).empty()) return copies.holds(found.address) ? found.address : full;
  }
  return {};
}

void addChoice(std::vector<ChoiceFact>& choices, ChoiceFact choice) {
  // Choices without a property or value are dropped. A repeated property and value pair only fills
  // a picture the first one lacked, so the first occurrence keeps its place.
  if (choice.property.empty() || choice.value.empty()) return;
  for (ChoiceFact& known : choices) {
    if (known.property != choice.property || known.value != choice.value) continue;
    if (known.picture.empty()) known.picture = choice.picture;
    return;
  }
  choices.push_back(std::move(choice));
}

// Script data's choices: "props":[{"name":"颜色分类","values":[{"name":"红色","image":…}]}]
// (today's Taobao and Tmall), "skuProps":[{"prop":"颜色","value":[{"name":…,"imageUrl":…}]}]
// (1688).
void scriptChoices(std::string_view t, const Text& pageAddress, std::vector<ChoiceFact>& choices) {
  for (std::string_view anchor : {"props", "skuProps"}) {
    for (size_t at = t.find(anchor); at != npos; at = t.find(anchor, at + 1)) {
      // A closing quote right after the anchor is skipped, so both "props": and props: reach the
      // value.
      const size_t after =
          at + anchor.size() + (at + anchor.size() < t.size() && t[at + anchor.size()] == '"');
      const size_t list = valueAfter(t, after);
      // The anchor must open a list and must not end a longer name such as "myprops".
      if (list == npos || t[list] != '[' || (at > 0 && isAlnum(t[at - 1]))) continue;
      elements(t, list, [&](size_t record) {
        if (t[record] != '{') return;
        Text property;
        size_t values = npos;
        members(t, record, [&](std::string_view key, size_t value) {
          // The first of these keys names the property that every value below it shares.
          if (oneOf(key, {"name", "prop", "text"}) && property.empty())
            property = scriptString(t, value);
          if (oneOf(key, {"values", "value"}) && t[value] == '[') values = value;
        });
        if (values == npos) return;
        elements(t, values, [&](size_t one) {
          if (t[one] != '{') return;
          ChoiceFact choice{property, {}, {}};
          members(t, one, [&](std::string_view key, size_t value) {
            if (oneOf(key, {"name", "text", "valueName"}) && choice.value.empty())
              choice.value = scriptString(t, value);
            // Only the first picture key of a value record counts, taken from that key's value
            // alone.
            if (oneOf(key, {"image", "imageUrl", "img", "imgUrl"}) && choice.picture.empty())
              choice.picture =
                  pictureAddress(t.substr(value, valueEnd(t, value) - value), pageAddress);
          });
          addChoice(choices, std::move(choice));
        });
      });
    }
  }
}

// The text of the element whose content starts at `from`, tags left out, up to its end tag.
Text elementText(std::string_view t, size_t from, std::string_view name) {
  const size_t limit = std::min(t.size(), from + kLongestRecord);
  std::string text;
  for (size_t at = from; at < limit && text.size() < kLongestFact;) {
    if (t[at] == '<') {
      // The walk stops at the first end tag of the same name. Every other tag becomes a space, so
      // words in adjacent tags stay apart.
      if (at + 2 + name.size() <= t.size() && t[at + 1] == '/' &&
          nameIs(t.substr(at + 2, name.size()), name))
        break;
      const size_t close = t.find('>', at);
      if (close == npos) break;
      text += ' ';
      at = close + 1;
      continue;
    }
    text += t[at];
    if (leads(t[at]) && at + 1 < limit) text += t[++at];
    ++at;
  }
  return collapsed(withoutReferences(text));
}

size_t contentOf(std::string_view t, const MarkupTag& tag) {
  // tag.name points into t, so its offset locates the tag, and the content begins after the next
  // '>'.
  const size_t close = t.find('>', static_cast<size_t>(tag.name.data() - t.data()));
  return close == npos ? t.size() : close + 1;
}

bool hasClassPart(const MarkupTag& tag, std::string_view lowerPart) {
  // Case is ignored and any part of class or id matches, so "tb-main-title" also finds
  // "tb-main-title-x".
  return findNoCase(attributeOf(tag, "class"), lowerPart) != npos ||
         findNoCase(attributeOf(tag, "id"), lowerPart) != npos;
}

// The picture script data keeps for a choice's "1627207:28341": ";1627207:28341;":["…"].
Text propertyPicture(std::string_view t, std::string_view path, const Text& pageAddress) {
  // The path is wrapped in semicolons: "1627207:28341" looks for ";1627207:28341;".
  const std::string key = ";" + std::string(path) + ";";
  for (size_t at = t.find(key); at != npos; at = t.find(key, at + 1)) {
    size_t list = at + key.size();
    while (list < t.size() && (t[list] == '"' || t[list] == '\\' || t[list] == '\'')) ++list;
    list = valueAfter(t, list);
    if (list == npos || t[list] != '[') continue;
    return pictureAddress(t.substr(list, valueEnd(t, list) - list), pageAddress);
  }
  return {};
}

// The facts the markup shows: the title and shop boxes, the price shown, the choices' swatches.
void markupFacts(std::string_view t, const Text& pageAddress, const SavedCopies& copies,
                 ItemFacts& facts) {
  Text property;
  findTag(t, [&](const MarkupTag& tag) {
    const size_t content = contentOf(t, tag);
    // The first title box wins. Its data-title attribute is preferred over its text.
    if (facts.title.empty() && (hasClassPart(tag, "tb-main-title") ||
                                hasClassPart(tag, "d-title") || hasClassPart(tag, "title-text"))) {
      facts.title = collapsed(withoutReferences(Text(attributeOf(tag, "data-title"))));
      if (facts.title.empty()) facts.title = elementText(t, content, tag.name);
    }
    if (facts.shop.empty() && (hasClassPart(tag, "shopname") || hasClassPart(tag, "shop-name")))
      facts.shop = elementText(t, content, tag.name);
    if (facts.price.empty() && (hasClassPart(tag, "tm-price") || hasClassPart(tag, "tb-rmb-num") ||
                                hasClassPart(tag, "pricetext") || hasClassPart(tag, "price-text") ||
                                hasClassPart(tag, "j_strprice")))
      facts.price = elementText(t, content, tag.name);
    // The property is remembered across tags: a data-property attribute or a dt heading names it
    // for the swatches that follow.
    const std::string_view named = attributeOf(tag, "data-property");
    if (!named.empty()) property = collapsed(withoutReferences(Text(named)));
    if (nameIs(tag.name, "dt") &&
        (hasClassPart(tag, "metatit") || hasClassPart(tag, "property-type")))
      property = elementText(t, content, "dt");
    const std::string_view value = attributeOf(tag, "data-value");
    // An li whose data-value holds a ':' is taken as a choice swatch.
    if (nameIs(tag.name, "li") && value.find(':') != npos) {
      ChoiceFact choice{
          property, collapsed(withoutReferences(Text(attributeOf(tag, "title")))), {}};
      // The swatch reaches the next "</li", or the page's end when there is none.
      const size_t end = std::min(t.find("</li", content), t.size());
      const std::string_view inside = t.substr(content, end - content);
      // The name stands in its own <span>; the box also holds words such as "已选中".
      const size_t span = findNoCase(inside, "<span");
      if (choice.value.empty() && span != npos)
        choice.value = elementText(t, std::min(t.find('>', content + span), end) + 1, "span");
      if (choice.value.empty()) choice.value = elementText(t, content, "li");
      choice.picture = pictureAddress(inside, pageAddress, copies);
      // Without a picture in the swatch, the script data's entry for its data-value is tried.
      if (choice.picture.empty()) choice.picture = propertyPicture(t, value, pageAddress);
      addChoice(facts.choices, std::move(choice));
    }
    // Returning false keeps findTag walking every tag.
    return false;
  });
}

// The first string of script data under one of the keys, under a parent of those given (any
// parent when none is).
Text scriptFact(std::string_view t, std::initializer_list<std::string_view> keys,
                std::initializer_list<std::string_view> parents = {}) {
  for (std::string_view key : keys) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    for (size_t at = t.find(quoted); at != npos; at = t.find(quoted, at + 1)) {
      // Only quoted keys count, followed by a ':'.
      const size_t value = valueAfter(t, at + quoted.size());
      if (value == npos) continue;
      if (parents.size() > 0) {
        // With parents given, the second entry of the value's key path must be one of them.
        const std::vector<std::string_view> path = keyPath(t, value, 2);
        if (path.size() < 2 || !oneOf(path[1], parents)) continue;
      }
      Text found = scriptString(t, value);
      if (!found.empty()) return found;
    }
  }
  return {};
}

// The page's <title>, less the marketplace's name around it.
Text pageTitle(std::string_view t) {
  std::optional<Text> title;
  findTag(t, [&](const MarkupTag& tag) {
    if (!nameIs(tag.name, "title")) return false;
    title = elementText(t, contentOf(t, tag), "title");
    // Returning true stops at the first <title>.
    return true;
  });
  if (!title) return {};
  Text text = *title;
  for (std::string_view prefix : {"【淘宝】", "【天猫】"})
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
  for (std::string_view suffix :
       {"-tmall.com天猫", "-淘宝网", " - 阿里巴巴", "-阿里巴巴", "-天猫Tmall.com"})
    if (text.size() > suffix.size() && text.ends_with(suffix))
      text.resize(text.size() - suffix.size());
  return collapsed(text);
}

}  // namespace

ItemFacts itemFacts(const Text& page, const Text& pageAddress, const SavedCopies& copies) {
  const std::string_view t = page;
  ItemFacts facts;
  markupFacts(t, pageAddress, copies, facts);
  scriptChoices(t, pageAddress, facts.choices);
  // The title's precedence runs from weakest to strongest: <title>, then the markup box, then
  // these keys, then a "title" under one of the listed parents, which is set last.
  if (const Text title = scriptFact(t, {"subject", "offerTitle", "itemTitle"}); !title.empty())
    facts.title = title;
  if (const Text title =
          scriptFact(t, {"title"},
                     {"item", "itemDO", "itemInfoModel", "itemInfo", "itemBase", "offerBaseInfo"});
      !title.empty())
    facts.title = title;
  if (facts.title.empty()) facts.title = pageTitle(t);
  // Shop and price from script data only fill what the markup left empty.
  if (facts.shop.empty()) facts.shop = scriptFact(t, {"shopName", "companyName", "sellerNick"});
  if (facts.price.empty())
    facts.price = scriptFact(t, {"priceText", "price"},
                             {"price", "item", "itemDO", "priceInfo", "offerPriceModel"});
  return facts;
}

}  // namespace taotu
