// The addresses a style sheet names: every form findAddresses reads, and url() and
// image-set() entries written relative to the sheet, resolved against its address.
#pragma once

#include <string_view>
#include <vector>

#include "engine/todays/address_forms.h"

namespace taotu {

// Every address of the sheet in order, relative ones resolved against the sheet's own
// address (when that is http or https). Every address counts as CssUrl.
std::vector<FoundAddress> findSheetAddresses(const Text& sheet, const Text& sheetAddress);

// A reference a document may give relative to itself: plain printable ASCII, no scheme, not
// protocol-relative and not a fragment alone.
bool isRelativeReference(std::string_view ref);
// A relative reference made absolute against an http or https base, its fragment dropped.
Text resolveReference(std::string_view ref, std::string_view base);

}  // namespace taotu
