/*
 * Finds where a listing goes on and where a shop's search page loads its item list from.
 * nextListingPage first walks the page's tags for a pager link (pagerLink), then falls back to a
 * page number built from script data (scriptNumber, then withPageNumber). Every href passes
 * through resolved to become absolute, and each result must pass isFetchable. asyncListAddress
 * reads the hidden field's value. Its answer comes back script-escaped, and unescapedList turns it
 * back into markup for listedItems. Both public readers resolve against pageAddress when it is
 * http, and otherwise against the address a saved page records.
 */
#include "engine/shop/next_page.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "engine/ascii.h"
#include "engine/html_tokens.h"
#include "engine/saved_page.h"
#include "engine/shop/item_key.h"
#include "engine/todays/item_id.h"
#include "engine/todays/sheet_addresses.h"

namespace taotu {
namespace {

using namespace ascii;

bool isHttp(std::string_view address) {
  return startsWithNoCase(address, 0, "http://") || startsWithNoCase(address, 0, "https://");
}

// An address worth asking for: http or https with a host, no control byte or blank in it.
bool isFetchable(std::string_view address) {
  return isHttp(address) && !hostOfAddress(address).empty() &&
         std::none_of(address.begin(), address.end(), [](char c) {
           return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
         });
}

std::string_view attributeValue(std::string_view page, const HtmlToken& tag,
                                std::string_view name) {
  for (const HtmlAttribute& attribute : tag.attributes)
    if (lowerName(page.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin)) ==
        name)
      return page.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
  return {};
}

bool anyWord(std::string_view words, bool (*fits)(std::string_view)) {
  for (size_t at = 0; at < words.size();) {
    // find gives npos past the last word, hence the min. Runs of blanks yield empty words, which
    // end > at skips.
    const size_t end = std::min(words.find_first_of(" \t\r\n\f", at), words.size());
    if (end > at && fits(words.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

bool isNextClass(std::string_view word) {
  return word == "next" || word.ends_with("-next") || word.ends_with("_next");
}

bool isDisabledClass(std::string_view word) {
  // Matched anywhere and in any case, so "next-disabled" and "Disabled" both count.
  return findNoCase(word, "disable") != npos;
}

// The words of a link as the pager writes them, less the arrows and blanks around them.
bool saysNextPage(std::string_view text) {
  return text.find("下一页") != npos || text.find("下页") != npos;
}

// The link's address made absolute, its entities undone; empty for "#", script and the like.
Text resolved(std::string_view href, std::string_view base) {
  // Each "&amp;" becomes '&' (at += 4 plus the loop's step skips its five bytes). Blanks inside
  // the href are dropped.
  std::string ref;
  for (size_t at = 0; at < href.size(); ++at) {
    if (startsWithNoCase(href, at, "&amp;")) {
      ref += '&';
      at += 4;
    } else if (!isHtmlSpace(href[at])) {
      ref += href[at];
    }
  }
  if (isHttp(ref)) return ref.substr(0, ref.find('#'));
  if (ref.starts_with("//")) {
    const std::string_view scheme = startsWithNoCase(base, 0, "https:") ? "https:" : "http:";
    return concatText(Text(scheme), ref.substr(0, ref.find('#')));
  }
  // A relative reference against a base that is not http, or any ref isRelativeReference refuses,
  // gives empty.
  if (!isHttp(base) || !isRelativeReference(ref)) return {};
  return resolveReference(ref, base);
}

// The pager's link: rel="next", a next class, or the words; not a disabled one.
Text pagerLink(const Text& page, const Text& base) {
  Text next;
  bool inLink = false, candidate = false;
  std::string_view href;
  std::string words;
  walkHtml(page, [&](const HtmlToken& token) {
    // Once a link is resolved, the rest of the page is passed over.
    if (!next.empty()) return;
    if (token.kind == HtmlTokenKind::kStartTag && (token.name == "a" || token.name == "link")) {
      const std::string_view classes = attributeValue(page, token, "class");
      href = attributeValue(page, token, "href");
      const bool disabled =
          anyWord(classes, isDisabledClass) || !attributeValue(page, token, "disabled").empty();
      candidate =
          !disabled && (anyWord(attributeValue(page, token, "rel"),
                                [](std::string_view w) { return lowerName(w) == "next"; }) ||
                        anyWord(classes, isNextClass));
      // A <link> never contributes words. A candidate whose href resolves empty (say "#") leaves
      // next empty, so the walk goes on to later links.
      if (candidate || token.name == "link") {
        if (candidate) next = resolved(href, base);
        return;
      }
      // A plain <a> starts gathering its text; a disabled one gathers nothing.
      inLink = !disabled;
      words.clear();
    } else if (inLink && token.kind == HtmlTokenKind::kText) {
      words.append(page, token.begin, token.end - token.begin);
    } else if (inLink && token.kind == HtmlTokenKind::kEndTag && token.name == "a") {
      inLink = false;
      // Text tokens inside the link are joined, so nested markup like "<span>下一页</span>&gt;" still
      // matches.
      if (saysNextPage(words)) next = resolved(href, base);
    }
  });
  return next;
}

// The value of the first of these keys that holds a number in the script data; 0 for none.
long scriptNumber(std::string_view page, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const Text digits = scriptKeyedId(page, key);
    // Only numbers of up to six digits are taken, which keeps stol in range. A longer one falls
    // through to the next key.
    if (!digits.empty() && digits.size() < 7) return std::stol(digits);
  }
  return 0;
}

// The page's address with its page number set: the parameter it has, else the marketplace's.
// Taobao's search counts items instead ("s=", pageSize a page).
Text withPageNumber(const Text& address, long number, long pageSize) {
  const size_t query = address.find('?');
  const size_t end = std::min(address.find('#'), address.size());
  const bool search = startsWithNoCase(address, address.find("://") + 3, "s.taobao.com/");
  // On s.taobao.com the value counts items: page 3 with pageSize 44 gives s=88.
  const std::string value = std::to_string(search ? (number - 1) * pageSize : number);
  static constexpr std::string_view searchNames[] = {"s="};
  static constexpr std::string_view pageNames[] = {"pageNo=", "pageNum=", "beginPage=", "page="};
  for (std::string_view name : search ? std::span<const std::string_view>(searchNames)
                                      : std::span<const std::string_view>(pageNames)) {
    for (size_t at = query == npos ? npos : address.find(name, query); at != npos && at < end;
         at = address.find(name, at + 1)) {
      // The name must follow '?' or '&', so "xpage=" does not match "page=". at is past the '?',
      // so at - 1 is in range.
      if (address[at - 1] != '?' && address[at - 1] != '&') continue;
      const size_t valueEnd = std::min(address.find_first_of("&#", at), end);
      // Only the value is replaced and the fragment is dropped: "…?pageNo=2&x=1#f" with number 3
      // gives "…?pageNo=3&x=1".
      return concatText(address.substr(0, at + name.size()), value,
                        address.substr(valueEnd, end - valueEnd));
    }
  }
  // With no parameter present, one is appended: "page=" on 1688, "pageNo=" elsewhere.
  const bool is1688 = marketplaceOfAddress(address) == Marketplace::Alibaba1688;
  return concatText(address.substr(0, end), Text(query == npos ? "?" : "&"),
                    Text(search   ? "s="
                         : is1688 ? "page="
                                  : "pageNo="),
                    value);
}

}  // namespace

Text asyncListAddress(const Text& page, const Text& pageAddress) {
  // A saved page's file path cannot resolve links; the address the page was saved from takes its
  // place.
  const Text base = isHttp(pageAddress) ? pageAddress : savedPageAddress(page);
  Text found;
  walkHtml(page, [&](const HtmlToken& token) {
    if (found.empty() && token.kind == HtmlTokenKind::kStartTag &&
        attributeValue(page, token, "id") == "J_ShopAsynSearchURL")
      found = resolved(attributeValue(page, token, "value"), base);
  });
  return isFetchable(found) ? found : Text();
}

Text unescapedList(const Text& body) {
  Text markup;
  markup.reserve(body.size());
  for (size_t at = 0; at < body.size(); ++at) {
    // A byte of 0x80 or above starts a GBK character, whose second byte may be a backslash.
    if (static_cast<unsigned char>(body[at]) >= 0x80 && at + 1 < body.size()) {
      markup += body[at];
      markup += body[++at];
      continue;
    }
    if (body[at] == '\\' && at + 1 < body.size()) {
      const char next = body[at + 1];
      if (next == '"' || next == '/' || next == '\'' || next == '\\') {
        markup += next;
        ++at;
        continue;
      }
      if (next == 'n' || next == 'r' || next == 't') {
        markup += ' ';
        ++at;
        continue;
      }
    }
    markup += body[at];
  }
  return markup;
}

Text nextListingPage(const Text& page, const Text& pageAddress) {
  Text base = isHttp(pageAddress) ? pageAddress : savedPageAddress(page);
  Text next = pagerLink(page, base);
  // Numbers only work with an http base, because withPageNumber edits its query.
  if (next.empty() && isHttp(base)) {
    const long current = scriptNumber(page, {"currentPage", "pageNo", "pageNum"});
    const long total = scriptNumber(page, {"totalPage", "totalPages", "pageCount"});
    const long pageSize = scriptNumber(page, {"pageSize"});
    // Nothing is built on the last page or when either number is missing (0). pageSize defaults to
    // 44.
    if (current > 0 && current < total)
      next = withPageNumber(base, current + 1, pageSize > 0 ? pageSize : 44);
  }
  // A next link pointing back at the page itself yields empty. This stops readListing rather than
  // repeating the page.
  return next == base || !isFetchable(next) ? Text() : next;
}

}  // namespace taotu
