#include "engine/todays/saved_copies.h"

#include <algorithm>

#include "engine/ascii.h"
#include "services/encoding.h"
#include "services/files.h"

namespace taotu {
namespace {

using namespace ascii;

// Every reference to a copy holds this ending, so find searches for it and widens each match from
// there.
const std::string_view kFolderEnding = "_files/";

// How a copy's path stands in its address: what an address reads as its query, fragment or
// an escape is escaped (no GBK character holds these bytes).
Text escaped(const Text& path) {
  // "%" is escaped too, so decoded in read restores each escaped byte and no literal "%" in a name
  // is taken for an escape.
  return percentEscaped(path, [](unsigned char byte) {
    return byte == '%' || byte == '?' || byte == '#' || byte <= 0x20;
  });
}

// Each "%XX" made its byte: the reference as the browser wrote it (UTF-8 escaped, or as it
// stands) made Text.
Text decoded(std::string_view reference) {
  return utf8ToText(percentDecoded(textToUtf8(Text(reference))));
}

bool endsReference(char c) {
  return c == '"' || c == '\'' || c == '(' || c == ')' || c == '=' || c == '<' || c == '>' ||
         c == ',' || isSpace(c);
}

}  // namespace

SavedCopies::SavedCopies(const Text& savedPagePath) {
  const size_t slash = savedPagePath.find_last_of("/\\");
  const size_t nameAt = slash == Text::npos ? 0 : slash + 1;
  const Text page = savedPagePath.substr(nameAt);
  const size_t dot = page.rfind('.');
  if (dot == 0 || dot == Text::npos) return;
  name_ = concatText(page.substr(0, dot), "_files");
  folder_ = concatText(savedPagePath.substr(0, nameAt), name_);
  prefix_ = concatText("file://", escaped(folder_), "/");
}

std::vector<FoundAddress> SavedCopies::find(const Text& text) const {
  std::vector<FoundAddress> found;
  if (name_.empty()) return found;
  for (size_t at = text.find(kFolderEnding); at != Text::npos;
       at = text.find(kFolderEnding, at + kFolderEnding.size())) {
    size_t begin = at;
    while (begin > 0 && !endsReference(text[begin - 1])) --begin;
    size_t end = at + kFolderEnding.size();
    while (end < text.size() && !endsReference(text[end]) && text[end] != '?' && text[end] != '#')
      ++end;
    std::string_view reference = std::string_view(text).substr(begin, end - begin);
    if (reference.starts_with("./")) reference.remove_prefix(2);
    // Only the first segment is compared, so "a/NAME_files/x" fails here; the "_files/" match
    // guarantees a slash exists.
    const size_t slash = reference.find('/');
    if (decoded(reference.substr(0, slash)) != name_) continue;
    const Text file = decoded(reference.substr(slash + 1));
    // One plain name in the folder itself: nothing above it, beside it or below it.
    if (file.empty() || file == "." || file == ".." || file.find_first_of("/\\") != Text::npos)
      continue;
    AddressContext context = AddressContext::Attribute;
    // Only a bare reference right after "url(" counts as CSS, since a quote before it would bound
    // the reference itself.
    if (begin >= 4 && findNoCase(std::string_view(text).substr(begin - 4, 4), "url(") == 0)
      context = AddressContext::CssUrl;
    found.push_back({concatText(prefix_, escaped(file)), begin, end - begin, context});
  }
  return found;
}

bool SavedCopies::holds(std::string_view address) const {
  return !prefix_.empty() && address.starts_with(prefix_) &&
         address.find('/', prefix_.size()) == std::string_view::npos;
}

FetchAnswer SavedCopies::read(const Text& address) const {
  FetchAnswer answer;
  answer.finalAddress = address;
  if (!holds(address)) return answer;
  // A negative byte limit is clamped to zero before becoming a size_t; an empty body, from a
  // missing or an empty file, makes the answer a failure.
  answer.body = readPlainFileIn(folder_, decoded(std::string_view(address).substr(prefix_.size())),
                                static_cast<size_t>(std::max(0L, fetchLimits().maxBodyBytes)));
  answer.complete = !answer.body.empty();
  answer.status = answer.complete ? 200 : 0;
  answer.end = answer.complete ? FetchEnd::Whole : FetchEnd::NotSent;
  return answer;
}

std::vector<FoundAddress> findAddresses(const Text& text, const Text& documentAddress,
                                        const SavedCopies& copies) {
  std::vector<FoundAddress> found = findAddresses(text, documentAddress);
  std::vector<FoundAddress> local = copies.find(text);
  if (local.empty()) return found;
  std::vector<FoundAddress> all;
  all.reserve(found.size() + local.size());
  // std::merge keeps offset order only if both lists already have it; on equal offsets the general
  // finder's entry comes first.
  std::merge(found.begin(), found.end(), local.begin(), local.end(), std::back_inserter(all),
             [](const FoundAddress& a, const FoundAddress& b) { return a.offset < b.offset; });
  return all;
}

}  // namespace taotu
