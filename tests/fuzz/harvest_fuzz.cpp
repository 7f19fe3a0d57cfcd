// Harvesting and clean-up over any page: the matches of both patterns come in order, do not
// overlap and are the text they claim; a link's name, the item key and a folder joined with
// a name stay one path element, whatever bytes they come from.
#include "engine/original/links.h"
#include "engine/page_job.h"
#include "services/encoding.h"
#include "services/files.h"
#include "services/pattern.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using taotu::Text;
using taotu::fuzz::check;

// A name the file layer writes as one entry of its folder, or no name at all.
void checkOneElement(const Text& name, const char* what) {
  if (name.empty()) return;
  const std::string native = taotu::nativePath(name);
  check(native.find('/') == std::string::npos, what);
  check(native != "." && native != "..", what);
  check(taotu::nativePath(taotu::folderWithBackslash("save") + name) == "save/" + native, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text page = taotu::bytesToText(taotu::Bytes(data, data + size));
  for (const Text& source : {taotu::linkPattern, taotu::sheetImagePattern}) {
    taotu::Pattern pattern;
    check(taotu::compilePattern(pattern, source), "the link patterns compile");
    const taotu::MatchList matches = taotu::searchAll(pattern, page);
    size_t end = 0;
    for (const taotu::Match& match : matches) {
      check(!match.empty() && match[0].matched && match[0].length > 0, "a match has a text");
      const auto at = static_cast<size_t>(match[0].offset);
      const auto length = static_cast<size_t>(match[0].length);
      check(at >= end && at + length <= page.size(), "matches are ordered and do not overlap");
      check(taotu::matchText(match, page) == page.substr(at, length), "a match is its text");
      end = at + length;
    }
    const taotu::TextList links = taotu::harvestLinks(page, source);
    check(links.size() == matches.size(), "harvestLinks takes every match");
    for (const Text& link : links) {
      const Text unquoted = taotu::stripQuotes(link);
      for (const char* quote : {")", "'", "\""})
        check(taotu::findText(unquoted, quote) == -1, "stripQuotes leaves no quote");
      for (const taotu::TextList* list : {&taotu::itemPageSuffixes, &taotu::pageLinkSuffixes}) {
        const Text cleaned = taotu::stripThumbSuffixes(unquoted, *list);
        checkOneElement(taotu::pathElement(taotu::fileNameFromAddress(cleaned)),
                        "a link's name is one path element");
      }
    }
  }
  checkOneElement(taotu::itemKey(page) + "_x", "the item key is one path element");
  // Whatever the save folder, a name joined to it lands inside it.
  const std::string folder = taotu::nativePath(page);
  const std::string joined = taotu::nativePath(taotu::folderWithBackslash(page) + "a");
  check(joined == folder + "/a" || (folder.ends_with('/') && joined == folder + "a"),
        "a name joined to a folder lands inside it");
  return 0;
}
