#include "engine/todays/other_items.h"

#include "engine/ascii.h"
#include "engine/markup.h"
#include "engine/todays/item_id.h"

namespace taotu {
namespace {

using namespace ascii;

// How far from a picture the walks look for the link or the script record it stands in.
constexpr size_t kReach = 4096;

// Where a text lies in the page: [begin, end), or nothing.
struct Span {
  size_t begin = npos;
  size_t end = npos;
};

// The markup around a picture: the opening tag of the <a>…</a> it stands in. A picture in
// the link's own attributes is the link's, not inside it.
Span linkAround(std::string_view page, size_t offset) {
  const size_t floor = offset > kReach ? offset - kReach : 0;
  for (size_t at = offset; at > floor; --at) {
    if (page[at - 1] != '<') continue;
    const size_t tag = at - 1;
    if (startsWithNoCase(page, tag, "</a") &&
        (tag + 3 == page.size() || page[tag + 3] == '>' || isSpace(page[tag + 3])))
      return {};
    if (!startsWithNoCase(page, tag, "<a") || tag + 2 >= page.size() || !isSpace(page[tag + 2]))
      continue;
    const size_t tagEnd = page.find('>', tag);
    return tagEnd < offset ? Span{tag, tagEnd} : Span{};
  }
  return {};
}

// The script record around a picture: the innermost {…} (lists it stands in are passed
// through), when both its ends are near.
Span recordAround(std::string_view page, size_t begin, size_t end) {
  size_t open = npos;
  int depth = 0;
  for (size_t at = begin; at > 0 && begin - at < kReach; --at) {
    const char c = page[at - 1];
    if (c == '}' || c == ']') {
      ++depth;
    } else if ((c == '{' || c == '[') && depth > 0) {
      --depth;
    } else if (c == '{') {
      open = at - 1;
      break;
    }
  }
  depth = 0;
  for (size_t at = end; open != npos && at < page.size() && at - end < kReach; ++at) {
    const char c = page[at];
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    } else if (c == '}') {
      return {open, at + 1};
    }
  }
  return {};
}

bool isScriptContext(AddressContext context) {
  return context == AddressContext::ScriptValue || context == AddressContext::ScriptPictureList;
}

}  // namespace

bool OtherItems::hold(const FoundAddress& found) {
  const Span span = isScriptContext(found.context)
                        ? recordAround(page_, found.offset, found.offset + found.length)
                        : linkAround(page_, found.offset);
  if (span.begin == npos) return false;
  if (span.begin != lastBegin_ || span.end != lastEnd_) {
    lastBegin_ = span.begin;
    lastEnd_ = span.end;
    lastNames_ = namesAnotherItem(page_.substr(span.begin, span.end - span.begin));
  }
  return lastNames_;
}

OtherItems::Link OtherItems::linkOf(const FoundAddress& found) const {
  const Span span = linkAround(page_, found.offset);
  if (span.begin == npos) return Link::None;
  std::string_view href;
  findTag(page_.substr(span.begin, span.end + 1 - span.begin), [&href](const MarkupTag& tag) {
    href = attributeOf(tag, "href");
    return true;
  });
  const std::vector<FoundAddress> target = findAddresses(Text(href), "");
  if (target.empty() || target[0].offset != 0) return Link::None;  // "#", "javascript:;"
  const Text id = itemIdOfAddress(target[0].address);
  return !id.empty() && id == ownId_ ? Link::Here : Link::Away;
}

bool OtherItems::linksAway(const FoundAddress& found) const {
  return linkOf(found) == Link::Away;
}

bool OtherItems::linksHere(const FoundAddress& found) const {
  return linkOf(found) == Link::Here;
}

bool OtherItems::namesAnotherItem(std::string_view text) const {
  for (const FoundAddress& found : findAddresses(Text(text), "")) {
    const Text id = itemIdOfAddress(found.address);
    if (!id.empty() && id != ownId_) return true;
  }
  const Text id = scriptItemId(text);
  return !id.empty() && id != ownId_;
}

}  // namespace taotu
