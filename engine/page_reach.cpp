#include "engine/page_reach.h"

#include <array>
#include <string>

#include "engine/ascii.h"

namespace taotu {
namespace {

using namespace ascii;

// The address as a browser's parser reads it: blanks and controls at either end and tabs and
// line breaks inside dropped, ASCII lower-cased, any other character kept as it is.
std::string readAddress(std::string_view address) {
  std::string read;
  for (char c : address) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (read.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
    read += lower(c);
  }
  while (!read.empty() && static_cast<unsigned char>(read.back()) <= 0x20) read.pop_back();
  return read;
}

// The scheme before the first ":", when what comes before it can be one; empty otherwise.
std::string_view schemeOf(std::string_view read) {
  size_t end = 0;
  while (end < read.size() &&
         (isAlnum(read[end]) || read[end] == '+' || read[end] == '-' || read[end] == '.'))
    ++end;
  if (end == 0 || end >= read.size() || read[end] != ':' || !isAlpha(read[0])) return {};
  return read.substr(0, end);
}

// A relative path climbs at most one folder up: from the page's folder to the item's.
bool climbsOut(std::string_view read) {
  read = read.substr(0, std::min(read.find('?'), read.find('#')));
  int depth = 0;
  size_t at = 0;
  while (at <= read.size()) {
    size_t end = at;
    while (end < read.size() && read[end] != '/' && read[end] != '\\') ++end;
    const std::string_view segment = read.substr(at, end - at);
    if (segment == ".." || segment == ".%2e" || segment == "%2e." || segment == "%2e%2e") {
      if (--depth < -1) return true;
    } else if (!segment.empty() && segment != "." && segment != "%2e" && end < read.size()) {
      ++depth;
    }
    at = end + 1;
  }
  return false;
}

bool namesPicture(std::string_view read) {
  read = read.substr(0, std::min(read.find('?'), read.find('#')));
  const size_t slash = read.find_last_of('/');
  const std::string_view last = slash == npos ? read : read.substr(slash + 1);
  static constexpr std::array<std::string_view, 7> kinds = {".jpg",  ".jpeg", ".png", ".gif",
                                                            ".webp", ".bmp",  ".avif"};
  for (std::string_view kind : kinds)
    if (last.find(kind) != npos) return true;
  return false;
}

}  // namespace

bool staysWithin(std::string_view address, Reach reach) {
  const std::string read = readAddress(address);
  if (read.empty() || read[0] == '#') return true;
  if (read[0] == '/' || read[0] == '\\') return false;
  const std::string_view scheme = schemeOf(read);
  if (scheme.empty()) return !climbsOut(read);
  const bool web = scheme == "http" || scheme == "https";
  switch (reach) {
    case Reach::kPicture:
      return web || read.starts_with("data:image/");
    case Reach::kStylePicture:
      if (scheme == "data")
        return read.starts_with("data:image/") && !read.starts_with("data:image/svg");
      return web && namesPicture(read);
    case Reach::kLink:
      return scheme.size() > 1 && scheme != "file" && scheme != "javascript" &&
             scheme != "vbscript" && scheme != "data";
    case Reach::kDocument:
      break;
  }
  return false;
}

}  // namespace taotu
