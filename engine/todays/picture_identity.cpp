#include "engine/todays/picture_identity.h"

#include <algorithm>

#include "engine/ascii.h"

namespace taotu {
namespace {

using namespace ascii;

bool isUploadName(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  if (stem.find("_!!") != npos) return true;
  // The marketplaces' own upload names, long enough that no two pictures share one.
  for (std::string_view prefix : {"TB", "T1", "T2", "O1CN"})
    if (stem.starts_with(prefix) && stem.size() >= 12) return true;
  // 1688's "10000000001_1.jpg": a long number, a picture's own.
  const size_t digits = static_cast<size_t>(std::count_if(stem.begin(), stem.end(), isDigit));
  return digits >= 10 &&
         std::all_of(stem.begin(), stem.end(), [](char c) { return isDigit(c) || c == '_'; });
}

}  // namespace

Text pictureIdentity(std::string_view address) {
  const size_t scheme = address.find("://");
  const size_t authority = scheme == npos ? 0 : scheme + 3;
  const size_t end = std::min(address.find('#', authority), address.size());
  const size_t queryAt = std::min(address.find('?', authority), end);
  const size_t path = std::min(address.find('/', authority), queryAt);
  const size_t lastSlash = address.substr(0, queryAt).rfind('/');
  const size_t name = lastSlash == npos || lastSlash < path ? queryAt : lastSlash + 1;
  // An upload's own name is the picture whatever query rides on it (a tracking "?p=…"); a
  // name that may repeat keeps its query, which may be what tells two pictures apart.
  if (isUploadName(address.substr(name, queryAt - name)))
    return Text(address.substr(name, queryAt - name));
  return Text(address.substr(path, end - path));
}

void OtherAddresses::add(const Text& first, const Text& other) {
  if (first == other) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  TextList& others = others_[first];
  if (std::find(others.begin(), others.end(), other) == others.end()) others.push_back(other);
}

TextList OtherAddresses::of(const Text& first) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = others_.find(first);
  return found == others_.end() ? TextList{} : found->second;
}

}  // namespace taotu
