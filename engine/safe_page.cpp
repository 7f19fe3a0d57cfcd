#include "engine/safe_page.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ascii.h"
#include "engine/attribute_value.h"
#include "engine/html_tokens.h"
#include "engine/page_reach.h"
#include "engine/safe_style.h"
#include "engine/text_edits.h"

namespace taotu {
namespace {

using namespace ascii;
using Kind = HtmlTokenKind;

// What a walk takes out besides event attributes and addresses that run code.
struct Policy {
  std::vector<std::string_view> withContent;  // elements taken out with what they hold
  std::vector<std::string_view> tagsOnly;     // tags taken out, what they hold staying
  bool refresh;                               // <meta http-equiv=refresh>
  // Nothing reaches outside the item folder but pictures and links: addresses and style text
  // kept within reach, forms sending nowhere.
  bool contained;
};

const Policy kScripts{{"script"}, {}, false, false};
const Policy kWholePage{{"script", "iframe"},
                        {"object", "embed", "applet", "base", "frame", "frameset", "portal",
                         "fencedframe", "svg", "math", "plaintext"},
                        true,
                        true};

bool listed(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A value as a browser reads it, ASCII lower-cased, any other character as 0x80; tabs and
// line breaks dropped, as an address drops them, and so are blanks and controls before the
// first other character. At most `limit` characters.
std::string readValue(std::string_view value, size_t limit) {
  std::string read;
  for (char c : readAttribute(value)) {
    if (read.size() >= limit) break;
    if (c == '\t' || c == '\n' || c == '\r' ||
        (static_cast<unsigned char>(c) <= 0x20 && read.empty()))
      continue;
    read += static_cast<unsigned char>(c) < 0x80 ? lower(c) : '\x80';
  }
  return read;
}

// An attribute value that runs code when followed: a javascript: or vbscript: address as a
// browser reads it, or a data: document anywhere but in a picture.
bool runsCode(std::string_view value, bool picture) {
  const std::string read = readValue(value, 16);
  return read.starts_with("javascript:") || read.starts_with("vbscript:") ||
         (!picture && read.starts_with("data:"));
}

std::string_view nameOf(std::string_view html, const HtmlAttribute& a) {
  return html.substr(a.nameBegin, a.nameEnd - a.nameBegin);
}
std::string_view valueOf(std::string_view html, const HtmlAttribute& a) {
  return html.substr(a.valueBegin, a.valueEnd - a.valueBegin);
}

bool isHarmful(std::string_view name, std::string_view value, bool picture) {
  return startsWithNoCase(name, 0, "on") || lowerName(name) == "srcdoc" || runsCode(value, picture);
}

bool refreshes(std::string_view html, const HtmlToken& tag) {
  return tag.name == "meta" &&
         std::any_of(tag.attributes.begin(), tag.attributes.end(), [&](const HtmlAttribute& a) {
           const std::string read = readValue(valueOf(html, a), npos);
           return lowerName(nameOf(html, a)) == "http-equiv" &&
                  read.find("refresh") != std::string::npos;
         });
}

// The output of a walk. A "<" written as text must not open a tag with the text written
// after it once what stood between is gone.
class Writer {
 public:
  void markup(std::string_view bytes) {
    out_ += bytes;
    afterLessThan_ = false;
  }
  void text(std::string_view bytes) {
    if (bytes.empty()) return;
    if (afterLessThan_ &&
        (isAlpha(bytes[0]) || bytes[0] == '/' || bytes[0] == '!' || bytes[0] == '?'))
      out_.replace(out_.size() - 1, 1, "&lt;");
    out_ += bytes;
    afterLessThan_ = bytes.back() == '<';
  }
  Text take() { return std::move(out_); }

 private:
  Text out_;
  bool afterLessThan_ = false;
};

// How far the address an attribute holds may reach; none when it holds no address.
std::optional<Reach> reachOf(std::string_view tag, std::string_view name) {
  const auto among = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (name == "href") return tag == "link" ? Reach::kDocument : Reach::kLink;
  if (among({"src", "srcset", "imagesrcset", "lowsrc", "dynsrc", "poster", "background", "icon"}))
    return Reach::kPicture;
  if (among({"cite", "longdesc", "usemap", "xlink:href"})) return Reach::kLink;
  if (among({"data", "codebase", "archive", "classid", "manifest", "profile", "ping"}))
    return Reach::kDocument;
  return std::nullopt;
}

// Every address of the value stays within reach; a list (srcset) is read piece by piece, its
// descriptors with it, which takes a comma inside an address for two addresses at worst.
bool staysWithinValue(std::string_view value, std::string_view name, Reach reach) {
  const std::string read = readAttribute(value);
  if (name != "srcset" && name != "imagesrcset") return staysWithin(read, reach);
  for (size_t at = 0; at < read.size();) {
    const size_t end = std::min(read.find_first_of(", \t\n\r\f", at), read.size());
    if (!staysWithin(std::string_view(read).substr(at, end - at), reach)) return false;
    at = end + 1;
  }
  return true;
}

// The tag as written, without its harmful attributes, and with a contained policy without
// what reaches outside the item folder. A dropped attribute takes the blank before it along;
// what followed it gets a blank of its own, so that it neither runs on from the value before
// it ("x=1/y" is one value) nor joins the tag's name. A style attribute whose text had to
// change is written anew, quoted.
void writeTag(std::string_view html, const HtmlToken& tag, const Policy& policy, Writer& out) {
  const bool picture = tag.name == "img" || tag.name == "source";
  Text written(html.substr(tag.begin, tag.nameEnd - tag.begin));
  bool dropped = false;
  const auto follow = [&](size_t begin, size_t end) {
    if (dropped && begin < end && !isHtmlSpace(html[begin]) && html[begin] != '>') written += ' ';
    written.append(html.substr(begin, end - begin));
    dropped = false;
  };
  size_t at = tag.nameEnd;
  for (const HtmlAttribute& a : tag.attributes) {
    const std::string name = lowerName(nameOf(html, a));
    const std::optional<Reach> reach = policy.contained ? reachOf(tag.name, name) : std::nullopt;
    if (isHarmful(nameOf(html, a), valueOf(html, a), picture) ||
        (policy.contained && (name == "action" || name == "formaction")) ||
        (reach && !staysWithinValue(valueOf(html, a), name, *reach))) {
      dropped = true;
    } else if (policy.contained && name == "style") {
      const std::string read = readAttribute(valueOf(html, a));
      const Text safe = safeStyle(read);
      if (safe == read) {
        follow(a.begin, a.end);
      } else {
        follow(a.begin, a.nameEnd);
        written += concatText("=\"", escapedForHtml(safe), "\"");
      }
    } else {
      // A name that starts with "=" gets a slash before it: after the attribute before it,
      // now next to it, "=" would give that one a value (a fuzz finding).
      if (dropped && html[a.nameBegin] == '=') written += '/';
      follow(a.begin, a.end);
    }
    at = a.end;
  }
  follow(at, tag.end);
  out.markup(written);
}

// What a raw-text element holds, with no "<" left: text whatever element a browser reads
// it in (an <svg>'s <style> is not raw text, a <noscript> is only when scripts run).
Text escapedRawText(std::string_view text) {
  Text escaped;
  for (char c : text) {
    if (c == '<') {
      escaped += "&lt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// What the text leaves open at its end is closed, so that nothing put after it is read
// into it: a comment, a doctype, a raw-text element.
Text closing(std::string_view bytes, Kind kind) {
  if (kind == Kind::kComment) return bytes.ends_with("-->") || bytes.ends_with("--!>") ? "" : "-->";
  return bytes.ends_with(">") ? "" : ">";
}

Text sanitised(std::string_view html, const Policy& policy) {
  Writer out;
  bool droppingContent = false;
  std::string openRawText;  // a kept raw-text element the text has not ended yet
  walkHtml(html, [&](const HtmlToken& token) {
    const std::string_view bytes = html.substr(token.begin, token.end - token.begin);
    const bool skipContent = std::exchange(droppingContent, false);
    // An end tag the text ends in is dropped: the element stays open.
    if (token.kind != Kind::kRawText && token.kind != Kind::kUnfinished) openRawText.clear();
    switch (token.kind) {
      case Kind::kText:
        out.text(bytes);
        break;
      case Kind::kRawText:
        if (skipContent) break;
        out.text(escapedRawText(policy.contained && openRawText == "style" ? safeStyle(bytes)
                                                                           : Text(bytes)));
        break;
      case Kind::kComment:
      case Kind::kDoctype:
        out.markup(concatText(Text(bytes), closing(bytes, token.kind)));
        break;
      case Kind::kBogusComment:
        // In an <svg> or <math>, "<![CDATA[" opens text that ends elsewhere than the comment.
        if (!bytes.starts_with("<!["))
          out.markup(concatText(Text(bytes), closing(bytes, token.kind)));
        break;
      case Kind::kUnfinished:
        break;
      case Kind::kStartTag:
      case Kind::kEndTag:
        if (listed(policy.withContent, token.name)) {
          droppingContent = token.kind == Kind::kStartTag;
        } else if (!listed(policy.tagsOnly, token.name) &&
                   !(policy.refresh && refreshes(html, token))) {
          writeTag(html, token, policy, out);
          if (token.kind == Kind::kStartTag && holdsRawText(token.name)) openRawText = token.name;
        }
        break;
    }
  });
  if (!openRawText.empty() && openRawText != "plaintext") out.markup("</" + openRawText + ">");
  return out.take();
}

// The charset a <meta> declares, made gb18030: a charset attribute's whole value, or the
// label after "charset=" in a content attribute.
void declareGb18030(std::string_view html, const HtmlToken& meta, std::vector<TextEdit>& edits) {
  for (const HtmlAttribute& a : meta.attributes) {
    const std::string name = lowerName(nameOf(html, a));
    const std::string_view value = valueOf(html, a);
    if (name == "charset" && a.valueBegin != a.nameEnd) {
      size_t begin = skipHtmlSpace(value, 0);
      size_t end = value.size();
      while (end > begin && isHtmlSpace(value[end - 1])) --end;
      edits.push_back({a.valueBegin + begin, end - begin, "gb18030"});
    } else if (name == "content") {
      for (size_t word = findNoCase(value, "charset"); word != npos;
           word = findNoCase(value, "charset", word + 7)) {
        size_t label = skipHtmlSpace(value, word + 7);
        if (label >= value.size() || value[label] != '=') continue;
        label = skipHtmlSpace(value, label + 1);
        size_t end = label;
        if (label < value.size() && (value[label] == '"' || value[label] == '\'')) {
          const char quote = value[label++];
          end = std::min(value.find(quote, label), value.size());
        } else {
          while (end < value.size() && !isHtmlSpace(value[end]) && value[end] != ';') ++end;
        }
        edits.push_back({a.valueBegin + label, end - label, "gb18030"});
        break;
      }
    }
  }
}

// Bytes that would make a browser read the page in another encoding than it declares: a
// byte order mark at its start, and ESC, which a guessed ISO-2022-JP reads as a switch.
Text withoutEncodingSwitches(const Text& page) {
  Text cleaned;
  cleaned.reserve(page.size());
  for (char c : page)
    if (c != '\x1B') cleaned += c;
  while (cleaned.starts_with("\xEF\xBB\xBF") || cleaned.starts_with("\xFE\xFF") ||
         cleaned.starts_with("\xFF\xFE"))
    cleaned.erase(0, cleaned.starts_with("\xEF") ? 3 : 2);
  return cleaned;
}

}  // namespace

Text completePage(const Text& body) {
  size_t html = npos;
  size_t head = npos;
  std::vector<TextEdit> edits;
  walkHtml(body, [&](const HtmlToken& token) {
    if (token.kind != Kind::kStartTag) return;
    if (token.name == "html" && html == npos) html = token.end;
    if (token.name == "head" && head == npos) head = token.end;
    if (token.name == "meta") declareGb18030(body, token, edits);
  });
  if (html == npos) {
    return concatText(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gb18030\">\n<title>宝贝描述</title>\n"
        "</head>\n<body>\n",
        applyEdits(body, std::move(edits)), "\n</body>\n</html>\n");
  }
  if (edits.empty())
    edits.push_back({head != npos ? head : html, 0, "\n<meta charset=\"gb18030\">"});
  return applyEdits(body, std::move(edits));
}

Text withoutScripts(const Text& html) {
  return sanitised(html, kScripts);
}

// A byte order mark can come to the start once what stood before it is dropped ("<portal>"
// and a mark): the marks go again from what is written (a fuzz finding).
Text safeDescriptionPage(const Text& body) {
  return withoutEncodingSwitches(sanitised(withoutEncodingSwitches(body), kWholePage));
}

// The description is made safe before the page is completed round it, so that nothing it
// leaves open takes in what completing adds; the page is made safe again as it is written.
Text safePage(const Text& body) {
  return withoutEncodingSwitches(sanitised(
      completePage(sanitised(withoutEncodingSwitches(body), kWholePage)), kWholePage));
}

}  // namespace taotu
