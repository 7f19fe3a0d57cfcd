// A page saved "complete" keeps copies of its pictures in a folder beside it, "NAME_files",
// and may name a picture by its copy alone ("./NAME_files/O1CN….jpg"). Such a copy is the
// picture: read from that one folder, a plain file directly in it, never through a link and
// never any other local file.
#pragma once

#include <string_view>
#include <vector>

#include "engine/todays/address_forms.h"
#include "services/http_fetch.h"

namespace taotu {

class SavedCopies {
 public:
  // No saved page: no copies.
  SavedCopies() = default;
  // The copies of the page at this path (as savedPagePath gives it).
  explicit SavedCopies(const Text& savedPagePath);

  // Every reference in the text to a copy in the folder, in order, as the address of the copy
  // ("file://" and the copy's path, its "%", "?" and "#" escaped) with its span in the text;
  // a reference that leads anywhere else ("../", a deeper path, another folder) is none.
  std::vector<FoundAddress> find(const Text& text) const;
  // Whether the address is one find gave.
  bool holds(std::string_view address) const;
  // The copy whole, as a fetch answers; a failed answer when it is no plain file there.
  FetchAnswer read(const Text& address) const;

 private:
  Text folder_;  // the folder's path: the page's folder, "/" and its "NAME_files"
  Text name_;    // "NAME_files"
  Text prefix_;  // "file://", the folder escaped, "/"
};

// Every address the text names, and the copies' references among them, in order.
std::vector<FoundAddress> findAddresses(const Text& text, const Text& documentAddress,
                                        const SavedCopies& copies);

}  // namespace taotu
