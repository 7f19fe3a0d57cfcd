// The addresses a style sheet names: every form findAddresses reads, and url() and
// image-set() entries written relative to the sheet, resolved against its address.
#pragma once

#include <vector>

#include "engine/todays/address_forms.h"

namespace taotu {

// Every address of the sheet in order, relative ones resolved against the sheet's own
// address (when that is http or https). Every address counts as CssUrl.
std::vector<FoundAddress> findSheetAddresses(const Text& sheet, const Text& sheetAddress);

}  // namespace taotu
