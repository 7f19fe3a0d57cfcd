#include "engine/saved_page.h"

#include <algorithm>
#include <string_view>

#include "engine/ascii.h"
#include "engine/markup.h"
#include "services/encoding.h"
#include "services/files.h"

namespace taotu {

const size_t maxSavedPageBytes = 64u << 20;

namespace {

using View = std::string_view;

using ascii::percentDecoded;

// The words asked for are written in small letters.
bool startsWithNoCase(View text, View prefix) {
  return ascii::startsWithNoCase(text, 0, prefix);
}

bool endsWithNoCase(View text, View suffix) {
  return text.size() >= suffix.size() &&
         ascii::startsWithNoCase(text, text.size() - suffix.size(), suffix);
}

bool isPageName(View path) {
  return endsWithNoCase(path, ".htm") || endsWithNoCase(path, ".html");
}

// "scheme:" before any "/": a web address (or some other kind), never a path.
bool hasScheme(View address) {
  const size_t colon = address.find(':');
  if (colon == View::npos || colon == 0 || address.substr(0, colon).find('/') != View::npos)
    return false;
  for (const char c : address.substr(0, colon))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      return false;
  return true;
}

// The local path a file address names after "file:"; empty for another machine's file or
// for bytes that are not a path (a zero byte, or not UTF-8 as this system's names are).
Text fileAddressPath(View rest) {
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("///")) {
    rest.remove_prefix(2);
  } else if (startsWithNoCase(rest, "//localhost/")) {
    rest.remove_prefix(11);
  } else if (rest.starts_with("//") || !rest.starts_with("/")) {
    return {};
  }
  // Typed characters are Text; escapes stand for UTF-8 bytes.
  const std::string path = percentDecoded(textToUtf8(Text(rest)));
  if (path.find('\0') != std::string::npos) return {};
  const Text text = utf8ToText(path);
  return textToUtf8(text) == path ? text : Text();
}

// An http or https address from the page, its "&amp;" undone; protocol-relative ones take
// https, as the marketplaces serve their pages. It ends before any byte no address holds as
// it stands (a blank, a control byte, a quote, a bracket of markup, a backslash).
Text webAddress(View written) {
  while (!written.empty() && (written.front() == ' ' || written.front() == '\t'))
    written.remove_prefix(1);
  const auto ends = [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F ||
           View("\"'<>\\`").find(c) != View::npos;
  };
  written = written.substr(0, std::find_if(written.begin(), written.end(), ends) - written.begin());
  Text address = replaceAll(Text(written), "&amp;", "&");
  if (address.starts_with("//")) address = concatText("https:", address);
  const size_t host = startsWithNoCase(address, "http://")    ? 7
                      : startsWithNoCase(address, "https://") ? 8
                                                              : 0;
  // A web address names a host.
  if (host == 0 || host == address.size() || View("/?#:").find(address[host]) != View::npos)
    return {};
  return concatText(host == 7 ? "http://" : "https://", address.substr(host));
}

// Chrome and Edge put "<!-- saved from url=(0049)https://… -->" at the top of what they save.
Text savedFromComment(View page) {
  const View mark = "<!-- saved from url=(";
  const size_t at = page.find(mark);
  if (at == View::npos) return {};
  const size_t close = page.find(')', at + mark.size());
  if (close == View::npos) return {};
  const size_t start = close + 1;
  const size_t end = std::min(page.find_first_of(" \t\r\n", start), page.find("-->", start));
  return webAddress(page.substr(start, end == View::npos ? View::npos : end - start));
}

}  // namespace

Text savedPagePath(const Text& address) {
  if (startsWithNoCase(address, "file:")) {
    const Text path = fileAddressPath(View(address).substr(5));
    return isPageName(path) ? path : Text();
  }
  if (!isPageName(address) || hasScheme(address) || address.starts_with("//")) return {};
  if (address.starts_with("/")) return address;
  // A relative name is a file only when one is there; "?" and "*" are never in a page's
  // name here, and would read as wildcards to the existence test.
  if (address.find_first_of("?*") != Text::npos || !fileExists(address)) return {};
  const Text folder = currentDirectory();
  return folder.empty() ? Text() : concatText(folder, folder == "/" ? "" : "/", address);
}

bool namesSavedPage(const Text& address) {
  return !savedPagePath(address).empty();
}

Bytes readSavedPage(const Text& path) {
  return readFile(path, maxSavedPageBytes);
}

Text unreadableSavedPageMessage(const Text& path) {
  return concatText("无法读取保存的网页（应为浏览器保存的.htm或.html文件，不超过64MB）：", path);
}

Text savedPageAddress(const Text& page) {
  const Text saved = savedFromComment(page);
  if (!saved.empty()) return saved;
  Text canonical;
  Text ogUrl;
  findTag(page, [&canonical, &ogUrl](const MarkupTag& tag) {
    if (nameIs(tag.name, "link") && hasWord(attributeOf(tag, "rel"), "canonical"))
      canonical = webAddress(attributeOf(tag, "href"));
    else if (nameIs(tag.name, "meta") && nameIs(attributeOf(tag, "property"), "og:url") &&
             ogUrl.empty())
      ogUrl = webAddress(attributeOf(tag, "content"));
    return !canonical.empty();
  });
  return canonical.empty() ? ogUrl : canonical;
}

}  // namespace taotu
